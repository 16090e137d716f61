#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "flasher/Io_comport.h"
#include "pty_peer.h"

// Pyrelle's port opened on the test's end of a pseudo-terminal at 9600 baud,
// with the given constant part of the read time-out.
inline std::unique_ptr<pyrelle::cComPort> openPort(const cPtyPeer& peer, int constant = 10) {
    auto port = std::make_unique<pyrelle::cComPort>();
    port->setName(peer.path());
    port->setBaudRate(9600);
    port->setTimeouts(5, constant, 5);
    EXPECT_EQ(port->open(), pyrelle::cComPort::rOk);
    return port;
}
