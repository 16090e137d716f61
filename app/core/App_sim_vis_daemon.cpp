#include "app/core/App_sim_vis_daemon.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "app/core/App_globals.h"
#include "app/core/App_sim_vis_daemon_reader.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_data_file_stream.h"
#include "framework/Bs_result.h"
#include "framework/Ipc_daemon_messages.h"
#include "obd/Obd_petrol_ecu.h"

namespace {

constexpr signed char lowestPriority = 1;

}  // namespace

cSimVisDaemon::cSimVisDaemon(const std::string& fileName) : fileName_(fileName) { setPriority(lowestPriority); }

cSimVisDaemon::~cSimVisDaemon() { finish(); }

bool cSimVisDaemon::isLive() { return fileOpened_.load(); }

void cSimVisDaemon::markPetEcuConnected() {
    cPetEcu* ecu = gPetEcu;
    if (!ecu || ecu->lock() != errOk) return;
    ecu->setHasShortTrim(true);
    ecu->setHasLongTrim(true);
    ecu->setConnected(true);
    ecu->unlock();
}

// The link marks belong to this replay only: left set, a later live run
// would take the frozen trims of the last record for a working link.
void cSimVisDaemon::clearPetEcuMarks() {
    cPetEcu* ecu = gPetEcu;
    if (!ecu || ecu->lock() != errOk) return;
    ecu->setConnected(false);
    ecu->setHasShortTrim(false);
    ecu->setHasLongTrim(false);
    ecu->unlock();
}

void cSimVisDaemon::store(const cCaptureFileReader& reader) {
    const sReplaySample sample = reader.sample();
    if (cDevTarvos* tree = gDevice; tree && tree->lock() == errOk) {
        storeReplaySample(*tree, sample);
        tree->unlock();
    }
    if (cPetEcu* ecu = gPetEcu; ecu && ecu->lock() == errOk) {
        ecu->setShortTrim(sample.shortTrim);
        ecu->setLongTrim(sample.longTrim);
        ecu->unlock();
    }
}

int cSimVisDaemon::work() {
    // Only a plain file, opened without waiting and checked once open: a
    // folder cannot be read, and a pipe or a device could block where no
    // stop request reaches. A recording of any length is replayed.
    cDataFileStream file;
    if (file.open(fileName_, std::numeric_limits<std::uint64_t>::max()) != eDataFileRead::ok) return 0;
    cCaptureFileReader reader(file);
    if (!reader.readHeader([this] { return isStopRequested(); })) return 0;
    fileOpened_ = true;
    markPetEcuConnected();
    // However the replay ends, before the windows hear dcFinished.
    struct sUnmark {
        cSimVisDaemon* daemon;
        ~sUnmark() { daemon->clearPetEcuMarks(); }
    } unmark{this};

    float previousTime = 0;
    while (reader.readRecord()) {
        if (isStopRequested()) break;
        int pauseMs = pauseWithoutTimeMs;
        if (reader.hasTimeColumn()) {
            const float time = reader.sample().time;
            const float gap = std::clamp(time - previousTime, float{minPauseMs}, float{maxPauseMs});
            pauseMs = static_cast<int>(gap);
            previousTime = time;
        }
        if (sleepUnlessStopped(pauseMs)) break;
        store(reader);
        notify(dcLiveData, 0);
    }
    return 0;
}
