#pragma once

#include <atomic>
#include <string>

#include "app/core/App_vis_daemon.h"

class cCaptureFileReader;

// The replay of a capture file: record after record, at the pace of the
// recording, it writes the recorded values into the live tree's display
// branch (gDevice) and the trims into gPetEcu, then reports dcLiveData, so
// the windows refresh as if a controller were sending. It sets no read or
// write requests and does not wake the device daemon. gPetEcu counts as
// connected with both trims valid while the records play; the marks are
// cleared when the replay ends, before dcFinished.
//
// Owner (the replay control), with no device daemon and no live daemon
// running: construct with the file name (suspended, lowest priority),
// startVisDaemon with the windows; at its stop button stopVisDaemon.
//
// Reports: dcStarted, one dcLiveData per record stored, and dcFinished with
// 0 at the end of the file, after a stop request, and also when the file
// cannot be opened or has no column line (isLive then stays false). The
// daemon stays in gVisDaemon after it ended until its owner deletes it.
class cSimVisDaemon : public cVisDaemon {
public:
    explicit cSimVisDaemon(const std::string& fileName);
    ~cSimVisDaemon() override;

    // True from the moment the file is open and its column line read,
    // also after the last record.
    bool isLive() override;
    // The replay; always 0.
    int work() override;

    const std::string& getFileName() const { return fileName_; }

    // Pause before each record: the difference of the recording's Time
    // column to the previous record (from 0 before the first), within
    // minPauseMs to maxPauseMs; a file without that column plays one record
    // per live tick. The floor keeps a file of records without times from
    // flooding the windows with reports.
    static constexpr int minPauseMs = 10;
    static constexpr int maxPauseMs = 10000;
    static constexpr int pauseWithoutTimeMs = 100;

private:
    void markPetEcuConnected();
    void clearPetEcuMarks();
    void store(const cCaptureFileReader& reader);

    const std::string fileName_;
    std::atomic<bool> fileOpened_{false};
};
