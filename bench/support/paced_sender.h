#pragma once

// The device daemon's sending side of a 9600 bit/s line, for the benchmarks
// that measure line time: each byte reaches the controller when its time on
// the wire is over. Reading goes to the port as it is.

#include <chrono>
#include <thread>

#include "comm/Cm_io_comport.h"
#include "comm/Cm_io_layer.h"
#include "framework/Bs_result.h"

namespace bench {

class cPacedSender : public cIoLayer {
public:
    explicit cPacedSender(cComPort* port) : port_(port) {}
    ~cPacedSender() override { delete port_; }

    int open() override { return port_->open(); }
    int close() override { return port_->close(); }
    bool isOpen() override { return port_->isOpen(); }
    int read(cDataBuf& buf) override { return port_->read(buf); }
    int discardInput() override { return port_->discardInput(); }
    void expectInput(unsigned bytes) override { port_->expectInput(bytes); }
    int write(const cDataBuf& buf) override {
        // Start bit, 8 data bits, stop bit at 9600 bit/s.
        const auto byteTime = std::chrono::nanoseconds(static_cast<long long>(10.0 / 9600.0 * 1e9));
        auto next = std::chrono::steady_clock::now();
        for (unsigned i = 0; i < buf.size(); ++i) {
            next += byteTime;
            std::this_thread::sleep_until(next);
            if (port_->writeByte(&buf.at(static_cast<int>(i))) != 1) return errSystem;
        }
        return errOk;
    }

private:
    cComPort* port_;
};

}  // namespace bench
