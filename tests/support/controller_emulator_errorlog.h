#pragma once

#include <cstdint>
#include <vector>

#include "controller_emulator.h"

// The controller's error log and event recorder, on the model hook; attach
// with emu->attach<cErrorLogRecorder>() where a test needs them.
//
// - diagn.logEraseRequest = 1: the stored error codes (diagn.events or, on
//   older firmware, diagn.obsEvents) become 0 and the byte returns to 0.
// - The recorder (firmware 1101346 on): mode 1 makes the index count up by
//   recordsPerTick on every live tick until 999, the banks filling with
//   record(r) as it goes; it then stays at mode 1 / 999. A write of 0 to the
//   index empties it; mode 0 stops it.
class cErrorLogRecorder : public cEmulatorAttachment {
public:
    explicit cErrorLogRecorder(cControllerEmulator& emu);

    static constexpr unsigned records = 1000;
    static constexpr int defaultRecordsPerTick = 111;

    // The three bytes (code, time high, time low) of record r.
    static std::vector<std::uint8_t> record(unsigned r);
    // All 1000 records as they follow each other, bank 1 first.
    static std::vector<std::uint8_t> allRecords();

    void setRecordsPerTick(int n);
    // The preset of a recorder that has filled up: all records, mode 1, index 999.
    void fill();
    // Sets the stored error codes (the rest 0).
    void setErrors(const std::vector<std::uint8_t>& codes);
    int erasures() const;

private:
    void afterWrite(cControllerModel& m, const sNodeAccess& a);
    void onTick(cControllerModel& m);
    static void fillUpTo(cControllerModel& m, unsigned lastRecord);
    static const char* errorArray(const cControllerModel& m);

    cControllerEmulator& emu_;
    // On the emulator's lock.
    int recordsPerTick_ = defaultRecordsPerTick;
    int erasures_ = 0;
};
