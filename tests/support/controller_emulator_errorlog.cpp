/*
 * Plays the controller's stored error codes and its event recorder on the emulated memory. The
 * constructor hooks in two callbacks: one reacts to writes that erase the codes or empty the
 * recorder, the other moves the recorder on with the ticks. What a test sets or reads here goes
 * through withModel, so it shares the emulator's lock with those callbacks.
 */
#include "controller_emulator_errorlog.h"

#include <algorithm>
#include <string>

cErrorLogRecorder::cErrorLogRecorder(cControllerEmulator& emu) : emu_(emu) {
    sModelHook hook;
    hook.afterWrite = [this](cControllerModel& m, const sNodeAccess& a) { afterWrite(m, a); };
    hook.onTick = [this](cControllerModel& m) { onTick(m); };
    emu_.addHook(std::move(hook));
}

// The bytes depend on r alone, so a test can work out what a bank must hold: r = 1 gives code 10
// and time 630, stored high byte first as 10, 2, 118. Codes repeat after 256 records, times do not
// within the 1000.
std::vector<std::uint8_t> cErrorLogRecorder::record(unsigned r) {
    const unsigned time = (r * 613u + 17u) & 0xFFFFu;
    return {static_cast<std::uint8_t>((r * 7u + 3u) & 0xFFu), static_cast<std::uint8_t>(time >> 8),
            static_cast<std::uint8_t>(time & 0xFFu)};
}

std::vector<std::uint8_t> cErrorLogRecorder::allRecords() {
    std::vector<std::uint8_t> out;
    for (unsigned r = 0; r < records; ++r) {
        const auto b = record(r);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

void cErrorLogRecorder::setRecordsPerTick(int n) {
    emu_.withModel([&](cControllerModel&) { recordsPerTick_ = n; });
}

void cErrorLogRecorder::fill() {
    emu_.withModel([](cControllerModel& m) {
        // With the index at the last record onTick returns early, so this preset stays as it is.
        fillUpTo(m, records - 1);
        m.set("diagn2.events.index", records - 1);
        m.set("diagn2.events.mode", 1);
    });
}

void cErrorLogRecorder::setErrors(const std::vector<std::uint8_t>& codes) {
    emu_.withModel([&](cControllerModel& m) {
        const char* path = errorArray(m);
        std::vector<std::uint8_t> bytes = m.bytes(path);
        std::fill(bytes.begin(), bytes.end(), 0);
        // Codes beyond the array's size are dropped; after a shorter list the zeros remain.
        std::copy_n(codes.begin(), std::min(codes.size(), bytes.size()), bytes.begin());
        m.setBytes(path, bytes);
    });
}

int cErrorLogRecorder::erasures() const {
    int n = 0;
    const_cast<cControllerEmulator&>(emu_).withModel([&](cControllerModel&) { n = erasures_; });
    return n;
}

const char* cErrorLogRecorder::errorArray(const cControllerModel& m) {
    return m.has("diagn.events") ? "diagn.events" : "diagn.obsEvents";
}

// Rewrites from record 0 up to and including lastRecord: 111 fills the first bank and 12 records
// (36 bytes) of the second, whose other bytes are kept.
void cErrorLogRecorder::fillUpTo(cControllerModel& m, unsigned lastRecord) {
    for (unsigned bank = 0; bank * 100 <= lastRecord && bank < 10; ++bank) {
        const std::string path = "diagn2.events.events" + std::to_string(bank + 1);
        std::vector<std::uint8_t> bytes = m.bytes(path);
        for (unsigned k = 0; k < 100 && bank * 100 + k <= lastRecord; ++k) {
            const auto r = record(bank * 100 + k);
            std::copy(r.begin(), r.end(), bytes.begin() + 3 * k);
        }
        m.setBytes(path, bytes);
    }
}

void cErrorLogRecorder::afterWrite(cControllerModel& m, const sNodeAccess& a) {
    if (a.covers("diagn.logEraseRequest") && m.get("diagn.logEraseRequest") == 1) {
        ++erasures_;
        for (const char* path : {"diagn.events", "diagn.obsEvents"}) {
            if (m.has(path)) m.setBytes(path, std::vector<std::uint8_t>(m.bytes(path).size(), 0));
        }
        m.set("diagn.logEraseRequest", 0);
    }
    // Comes after the erase request, which has to work without a recorder too.
    if (!m.has("diagn2.events.mode")) return;
    if (a.covers("diagn2.events.index") && m.get("diagn2.events.index") == 0) {
        for (int bank = 1; bank <= 10; ++bank) {
            const std::string path = "diagn2.events.events" + std::to_string(bank);
            m.setBytes(path, std::vector<std::uint8_t>(m.bytes(path).size(), 0));
        }
    }
}

void cErrorLogRecorder::onTick(cControllerModel& m) {
    if (!m.has("diagn2.events.mode") || m.get("diagn2.events.mode") != 1) return;
    const long long index = m.get("diagn2.events.index");
    const long long last = static_cast<long long>(records) - 1;
    if (index >= last) return;
    // From 0 the default step of 111 reaches 999 in nine ticks; a larger step is cut at the last
    // record.
    const long long next = std::min<long long>(last, index + recordsPerTick_);
    fillUpTo(m, static_cast<unsigned>(next));
    m.set("diagn2.events.index", next);
}
