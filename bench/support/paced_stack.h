#pragma once

#include <string>

#include "paced_sender.h"
#include "comm/Cm_io_comport.h"
#include "comm/Cm_link_hdlc.h"
#include "comm/Cm_ma_velmora_mib_rs_v1.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"
#include "framework/Dm_tree_map.h"

namespace bench {

// What the device daemon is given: the live tree's map and the protocol over
// a port whose sending is paced as a 9600 bit/s line.
struct sPacedStack {
    cTreeMap* map = nullptr;
    cVelmoraMibRsV1* protocol = nullptr;
};

// Maps the live tree and opens the stack on the port; both null when the port
// does not open.
inline sPacedStack openPacedStack(cDevTarvos& live, const std::string& portName) {
    live.lock();
    live.setByteOrder(false, false);
    live.setVersion(0);
    auto* map = new cTreeMap(&live);
    map->build();
    map->storeAll();
    live.unlock();

    auto* port = new cComPort;
    port->setName(portName);
    port->setBaudRate(9600);
    port->setTimeouts(100, 100, 100);
    auto* line = new cPacedSender(port);
    auto* hdlc = new cHdlc;
    hdlc->setLower(line);
    auto* protocol = new cVelmoraMibRsV1;
    protocol->setLower(hdlc);
    if (line->open() != errOk) {
        delete protocol;
        delete map;
        return {};
    }
    return {map, protocol};
}

}  // namespace bench
