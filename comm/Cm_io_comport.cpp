/*
 * Holds the port's settings, which change only while it is closed, and wraps the transfers.
 * Whole-buffer calls check the port and the size before moving bytes; the single-byte calls go
 * straight to receive and send.
 */
#include "comm/Cm_io_comport.h"

#include "framework/Bs_result.h"

cComPort::cComPort() = default;

cComPort::~cComPort() { close(); }

bool cComPort::isOpen() { return fd_ >= 0; }

int cComPort::setName(const std::string& name) {
    if (isOpen()) return errBusy;
    name_ = name;
    return errOk;
}

int cComPort::setBaudRate(int rate) {
    if (isOpen()) return errBusy;
    baudRate_ = rate;
    return errOk;
}

int cComPort::setTimeouts(int interval, int constant, int multiplier) {
    if (isOpen()) return errBusy;
    readIntervalTimeout_ = interval;
    totalTimeoutConstant_ = constant;
    totalTimeoutMultiplier_ = multiplier;
    return errOk;
}

int cComPort::read(cDataBuf& buf) {
    if (!isOpen()) return errNotOpen;
    if (buf.size() == 0) return errBadArgument;
    // Lives until the function returns, so the raised priority covers the whole transfer.
    cPriorityChanger raised(kTimeCriticalPriority);
    return receive(buf.data(), buf.size());
}

int cComPort::write(const cDataBuf& buf) {
    if (!isOpen()) return errNotOpen;
    if (buf.size() == 0) return errBadArgument;
    cPriorityChanger raised(kTimeCriticalPriority);
    return send(buf.data(), buf.size());
}

// Success becomes the count 1, unlike read, which returns errOk; error codes pass through
// unchanged.
int cComPort::readByte(unsigned char* b) {
    const int r = receive(b, 1);
    return r == errOk ? 1 : r;
}

int cComPort::writeByte(const unsigned char* b) {
    const int r = send(b, 1);
    return r == errOk ? 1 : r;
}
