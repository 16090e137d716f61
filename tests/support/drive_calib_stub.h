#pragma once

// A drive calibration that does nothing of its own but record how its window
// drives it, for the tests of the window and its runner. Its record outlives
// it, so a test sees the deletion too. What it answers and does on its steps
// is set by the test.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calib/Calib_drive.h"
#include "calib/Calib_drive_factory.h"
#include "calib/Calib_drive_view.h"

struct sDriveCalibStubLog {
    std::vector<std::string> calls;   // "start", "stop", "onSample", "abandon", "deleted"
    // The kinds the factory was asked for, in order.
    std::vector<eDriveCalibKind> kindsMade;
    int alive = 0;

    int count(const std::string& call) const {
        int n = 0;
        for (const std::string& c : calls) n += c == call;
        return n;
    }
    // The calls other than the frequent questions.
    std::vector<std::string> actions() const {
        std::vector<std::string> out;
        for (const std::string& c : calls) {
            if (c != "isDone" && c != "isFuelReached") out.push_back(c);
        }
        return out;
    }
};

class cDriveCalibStub : public cDriveCalib {
public:
    cDriveCalibStub(iDriveCalibView* owner, sDriveCalibStubLog& log) : cDriveCalib(owner), log_(log) { ++log_.alive; }
    ~cDriveCalibStub() override {
        log_.calls.push_back("deleted");
        --log_.alive;
    }

    void start() override {
        log_.calls.push_back("start");
        if (onStart) onStart(*this);
    }
    void stop() override {
        log_.calls.push_back("stop");
        done = true;
        if (onStop) onStop(*this);
    }
    void onSample() override {
        log_.calls.push_back("onSample");
        ++samples;
        if (onSampleDo) onSampleDo(*this);
        if (endAfterSamples > 0 && samples >= endAfterSamples) done = true;
    }
    bool isDone() override {
        log_.calls.push_back("isDone");
        return done;
    }
    void goOnAfterHold() override { log_.calls.push_back("goOnAfterHold"); }
    bool isFuelReached() override {
        log_.calls.push_back("isFuelReached");
        return fuelReached ? fuelReached() : true;
    }
    float multiplierFactor() override { return factor; }
    void abandon() override { log_.calls.push_back("abandon"); }

    iDriveCalibView* view() const { return owner; }
    void setDone() { done = true; }

    // Set by the test.
    std::function<void(cDriveCalibStub&)> onStart;
    std::function<void(cDriveCalibStub&)> onStop;
    std::function<void(cDriveCalibStub&)> onSampleDo;
    std::function<bool()> fuelReached;   // empty: always reached
    int endAfterSamples = 0;             // 0: never ends by itself
    float factor = 1.0f;
    int samples = 0;

private:
    sDriveCalibStubLog& log_;
};

// A factory of stubs that records the kinds asked for; prepare sets up each
// new stub before the window starts it. `built` limits the kinds this
// program has (empty: all).
struct sDriveCalibStubFactory {
    sDriveCalibStubLog log;
    std::function<void(cDriveCalibStub&)> prepare;
    std::vector<eDriveCalibKind> built;
    cDriveCalibStub* last = nullptr;

    std::function<std::unique_ptr<cDriveCalib>(eDriveCalibKind, iDriveCalibView&)> make() {
        return [this](eDriveCalibKind kind, iDriveCalibView& view) -> std::unique_ptr<cDriveCalib> {
            log.kindsMade.push_back(kind);
            if (!built.empty()) {
                bool has = false;
                for (eDriveCalibKind k : built) has = has || k == kind;
                if (!has) return nullptr;
            }
            auto stub = std::make_unique<cDriveCalibStub>(&view, log);
            last = stub.get();
            if (prepare) prepare(*stub);
            return stub;
        };
    }
};
