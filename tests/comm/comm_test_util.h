#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "comm/Cm_data_buf.h"
#include "comm/Cm_io_comport.h"
#include "comm/Cm_io_layer.h"
#include "comm/Cm_link_hdlc.h"
#include "comm/Cm_link_layer.h"
#include "comm/Cm_ma_velmora_mib_rs_v0.h"
#include "comm/Cm_ma_velmora_mib_rs_v1.h"
#include "framework/Bs_result.h"
#include "framework/Mt_thread.h"

using Bytes = std::vector<std::uint8_t>;

inline cDataBuf toBuf(const Bytes& v) {
    cDataBuf b(static_cast<unsigned>(v.size()));
    if (!v.empty()) std::memcpy(b.data(), v.data(), v.size());
    return b;
}

inline Bytes toBytes(const cDataBuf& b) { return Bytes(b.data(), b.data() + b.size()); }

// The stack the device daemon talks through: the memory-access layer of the
// version over the framing layer over the named serial port at 9600 baud,
// opened; `opened` takes the port's open result.
inline std::unique_ptr<cVelmoraMibRsV0> openMemAccessStack(const std::string& portName, bool v1, int& opened,
                                                           int constant = 100, int multiplier = 100) {
    std::unique_ptr<cVelmoraMibRsV0> ma(v1 ? static_cast<cVelmoraMibRsV0*>(new cVelmoraMibRsV1) : new cVelmoraMibRsV0);
    auto* port = new cComPort;
    port->setName(portName);
    port->setBaudRate(9600);
    port->setTimeouts(100, constant, multiplier);
    auto* hdlc = new cHdlc;
    hdlc->setLower(port);
    ma->setLower(hdlc);
    opened = port->open();
    return ma;
}

// Runs a job on a cThread, as the device daemon runs the stack.
class JobThread : public cThread {
public:
    explicit JobThread(std::function<int()> job) : job_(std::move(job)) {}
    ~JobThread() override { finish(); }
    int threadMain() override { return job_(); }

private:
    std::function<int()> job_;
};

// A byte transport that plays a scripted line: reads take the bytes in
// order and then fail with `endResult`; writes are recorded.
class ScriptedIo : public cIoLayer {
public:
    explicit ScriptedIo(Bytes line = {}, int endResult = errTimeout) : line_(line.begin(), line.end()), end_(endResult) {}

    int open() override { return errOk; }
    int close() override { return errOk; }
    bool isOpen() override { return true; }
    int read(cDataBuf& buf) override {
        ++reads;
        for (unsigned i = 0; i < buf.size(); ++i) {
            if (line_.empty()) return end_;
            buf.at(static_cast<int>(i)) = line_.front();
            line_.pop_front();
        }
        return errOk;
    }
    int write(const cDataBuf& buf) override {
        if (writeResult != errOk) return writeResult;
        written.push_back(toBytes(buf));
        return errOk;
    }
    int discardInput() override {
        ++discards;
        if (discardClearsLine) line_.clear();
        return errOk;
    }
    void feed(const Bytes& more) { line_.insert(line_.end(), more.begin(), more.end()); }
    std::size_t left() const { return line_.size(); }

    std::vector<Bytes> written;
    int writeResult = errOk;
    int reads = 0;
    int discards = 0;
    bool discardClearsLine = false;

private:
    std::deque<std::uint8_t> line_;
    int end_;
};

// A frame transport that records sent payloads and answers each receive
// with the next scripted reply or result code.
class ScriptedLink : public cLinkLayer {
public:
    struct Reply {
        int result = errOk;
        Bytes payload;
    };
    int sendFrame(const cDataBuf& payload) override {
        sent.push_back(toBytes(payload));
        return sendResult;
    }
    int receiveFrame(cDataBuf& payload) override {
        if (replies.empty()) return errTimeout;
        Reply r = replies.front();
        replies.pop_front();
        if (r.result == errOk) payload.assign(toBuf(r.payload));
        return r.result;
    }
    void reply(Bytes payload) { replies.push_back({errOk, std::move(payload)}); }
    void fail(int result) { replies.push_back({result, {}}); }

    std::vector<Bytes> sent;
    std::deque<Reply> replies;
    int sendResult = errOk;
};
