/*
 * Builds a device daemon from the bottom up, joining port, framing and protocol with setLower
 * before the port is opened, and takes down the global one.
 */
#include "device_daemon_on_port.h"

#include "comm/Cm_io_comport.h"
#include "comm/Cm_link_hdlc.h"
#include "comm/Cm_ma_velmora_mib_rs_v0.h"
#include "comm/Cm_ma_velmora_mib_rs_v1.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"
#include "framework/Dm_tree_map.h"

cDevDaemon* newDeviceDaemonOnPort(cDevTarvos& tree, const std::string& portName, bool protocolV1, int replyWaitMs) {
    // A tree that cannot be locked gives nullptr before anything is allocated.
    if (tree.lock() != errOk) return nullptr;
    tree.setByteOrder(false, false);
    tree.setVersion(0);
    auto* map = new cTreeMap(&tree);
    map->build();
    map->storeAll();
    tree.unlock();

    auto* port = new cComPort;
    port->setName(portName);
    port->setBaudRate(9600);
    // As the main window sets them: 100 ms between bytes, 100 + 100 ms for each.
    port->setTimeouts(100, replyWaitMs - 100, 100);
    auto* hdlc = new cHdlc;
    hdlc->setLower(port);
    cVelmoraMibRsV0* protocol = protocolV1 ? new cVelmoraMibRsV1 : new cVelmoraMibRsV0;
    protocol->setLower(hdlc);
    if (port->open() != errOk) {
        delete protocol;  // owns the framing layer and the port
        delete map;
        return nullptr;
    }
    // The tree is passed by address and stays the caller's, so it must outlive the daemon.
    return new cDevDaemon(&tree, map, protocol);
}

void stopAndDeleteDeviceDaemon(int graceMs) {
    if (!gDevDaemon) return;
    gDevDaemon->stop(graceMs, -1);
    delete gDevDaemon;
    // Clearing the pointer makes a second call do nothing.
    gDevDaemon = nullptr;
}
