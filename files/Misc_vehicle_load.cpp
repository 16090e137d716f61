/*
 * Saves a tree as an enciphered vehicle file and loads such a file back into a live tree. Both
 * directions keep slow text and cipher work outside the tree's lock: saving formats a private
 * copy, and loading deciphers, stages and checks into local data first. One lock hold then covers
 * the identity, the import and the read-back requests. The load target is chosen before the load,
 * and a busy target ends it at once.
 */
#include "files/Misc_vehicle_load.h"

#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "files/Blowfish.h"
#include "files/Misc_vehicle_keys.h"

namespace {

// Holds a tree's lock for a scope; released with a notification once asked.
class cTreeHold {
public:
    explicit cTreeHold(cRoot& tree) : tree_(tree) { tree_.lock(); }
    ~cTreeHold() {
        // The flag is set as a load's last step, so an exception during the import unwinds through
        // here and releases the lock without a notification.
        if (notify_) {
            tree_.unlockAndNotify();
        } else {
            tree_.unlock();
        }
    }
    cTreeHold(const cTreeHold&) = delete;
    cTreeHold& operator=(const cTreeHold&) = delete;
    void notifyOnRelease() { notify_ = true; }

private:
    cRoot& tree_;
    bool notify_ = false;
};

}  // namespace

std::vector<unsigned char> writeVehicleDataBytes(cDevTarvos& tree, TBlowfish& cipher, const sVehicleFileCipher& keys) {
    cDevTarvos copy;
    {
        cTreeHold hold(tree);
        copy.assign(tree);
    }
    return encipherVehicleText(vehicleDataText(copy), cipher, keys);
}

eVehicleLoadTarget vehicleLoadTarget(cDevDaemon* daemon, cSearchHold* searchHold) {
    // Tested before isReady(), so a daemon whose thread has ended counts as offline even if it
    // still reports ready.
    if (!daemon || daemon->isFinished() || daemon->isTerminated()) return eVehicleLoadTarget::offline;
    if (daemon->isReady()) return eVehicleLoadTarget::connected;
    if (searchHold) {
        *searchHold = daemon->holdSearch();
        if (searchHold->isHeld()) return eVehicleLoadTarget::offline;
    }
    return eVehicleLoadTarget::busy;
}

sVehicleLoadReport loadVehicleData(std::span<const unsigned char> bytes, cDevTarvos& tree, eVehicleLoadTarget target,
                                   TBlowfish& cipher, const sVehicleFileCipher& keys, cVelmora* velmora,
                                   const sVehicleImportWatch& watch) {
    sVehicleLoadReport report;
    if (target == eVehicleLoadTarget::busy) {
        report.result = eVehicleLoadResult::busy;
        return report;
    }
    std::string text;
    sVehicleFile file;
    report.fault = decipherVehicleFile(bytes, cipher, keys, text);
    // Each stage runs only if the one before left no fault, so the report names the first failure;
    // its result is still the default, damaged.
    if (report.fault == eVehicleFileFault::none) report.fault = stageVehicleFile(text, file);
    if (report.fault == eVehicleFileFault::none) report.fault = checkVehicleFile(file);
    if (report.fault != eVehicleFileFault::none) return report;

    const bool offline = target == eVehicleLoadTarget::offline;
    if (offline && velmora) {
        // Must come before getVariant() below, so that offline the import gets the variant that
        // follows from the file's identity.
        velmora->update(file.version, static_cast<unsigned char>(file.id), 0, static_cast<unsigned char>(file.hardwareVer));
    }
    const unsigned variant = velmora ? velmora->getVariant() : 0;
    {
        cTreeHold hold(tree);
        if (offline) setVehicleFileIdentity(file, tree);
        if (watch.before) watch.before();
        importVehicleFile(file, tree, variant);
        if (watch.after) watch.after();
        requestCalibrationReadBack(tree);
        hold.notifyOnRelease();
    }
    report.result = eVehicleLoadResult::loaded;
    return report;
}
