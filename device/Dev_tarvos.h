#pragma once

#include "device/Dev_tarvos_calib.h"
#include "device/Dev_tarvos_config.h"
#include "device/Dev_tarvos_controller.h"
#include "device/Dev_tarvos_diagn.h"
#include "device/Dev_tarvos_display.h"
#include "device/Dev_tarvos_passport.h"
#include "device/Dev_tarvos_service.h"
#include "device/Dev_tarvos_window.h"
#include "framework/Ds_array.h"
#include "framework/Ds_root.h"

// The controller's whole parameter set as one tree object: 14 top-level
// nodes, 241 nodes below the root, each leaf with its firmware-version
// window. Every node is a public member named like the node, so a node is
// reached along its path (tree.controller.softwareVer).
//
// A new tree has every node present and no version applied. Set the byte
// order and the firmware version on it before laying out an image:
//
//     cDevTarvos tree;
//     tree.setByteOrder(deviceLittleEndian, hostIsLittleEndian());
//     tree.setVersion(1220000);
//     cTreeMap map(&tree);
//     map.build();
//     map.storeAll();
//
// Readers of the shared live tree take a snapshot: a local cDevTarvos
// assigned from it between lock and unlock.
class cDevTarvos : public cRoot {
public:
    cDevTarvos();
    ~cDevTarvos() override;

    cConfig config{"config", this};
    cCalib calib{"calib", this};
    cDisplay display{"display", this};
    cDiagn diagn{"diagn", this};
    cController controller{"controller", this};
    cSimul simul{"simul", this};
    cDebug debug{"debug", this};
    cArray<unsigned short[75], unsigned short> drivePetrol{"drivePetrol", this, tarvosWindow(0)};
    cArray<unsigned short[75], unsigned short> driveGas{"driveGas", this, tarvosWindow(0)};
    cArray<unsigned short[75], unsigned short> driveRpm{"driveRpm", this, tarvosWindow(0)};
    cDiagn2 diagn2{"diagn2", this};
    cPassport passport{"passport", this};
    cAlgorithm algorithm{"algorithm", this};
    cRaw raw{"raw", this};
};
