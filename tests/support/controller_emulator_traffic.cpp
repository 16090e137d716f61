/*
 * Turns the emulator's recorded requests into transactions that tests can search by node path, and
 * into text for failure messages. transactionsOf splits each well-formed request into address,
 * value and reply; writesTo, readsOf and writesAfter select from its result. The dump of an
 * emulator works from the raw requests instead, so frames that transactionsOf leaves out still
 * appear there. Whether a reply counts as sent is judged by comparing the bytes that went out with
 * a freshly built frame.
 */
#include "controller_emulator_traffic.h"

#include <algorithm>
#include <cstdio>

#include "comm/Cm_link_hdlc.h"
#include "comm/Cm_ma_velmora.h"

namespace {

using Clock = std::chrono::steady_clock;

// A from at or past the end gives an empty string, which has no trailing space to remove.
std::string hex(const std::vector<std::uint8_t>& bytes, std::size_t from = 0) {
    std::string s;
    // Two digits, a space and the terminating zero fill the four characters exactly.
    char b[4];
    for (std::size_t i = from; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, "%02X ", bytes[i]);
        s += b;
    }
    if (!s.empty()) s.pop_back();
    return s;
}

// Cut down to whole milliseconds: 1.9 ms prints as "+1 ms".
std::string since(Clock::time_point t0, Clock::time_point t) {
    return "+" + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(t - t0).count()) + " ms";
}

// keep is a plain function pointer, so the lambdas given to it cannot capture; that is why path is
// handed through as an argument.
std::vector<sTransaction> filtered(const cControllerEmulator& emu, bool (*keep)(const sTransaction&, std::string_view),
                                   std::string_view path) {
    std::vector<sTransaction> out;
    for (auto& t : transactionsOf(emu)) {
        if (keep(t, path)) out.push_back(std::move(t));
    }
    return out;
}

}  // namespace

// Builds the frame the reply should have had and compares it with the end of the sent bytes. With
// a 10-byte frame and 13 bytes sent, the first 3 pass as noise and the last 10 must match. A
// shorter output fails on size first, which also keeps the iterator inside the buffer.
bool replySent(const sEmulatorRequest& r) {
    if (r.reply.empty() || !r.answered) return false;
    cDataBuf payload(static_cast<unsigned>(r.reply.size()));
    std::copy(r.reply.begin(), r.reply.end(), payload.data());
    cDataBuf frame;
    cHdlc::buildFrame(frame, payload);
    const std::size_t n = frame.size();
    // Noise may go before the frame; nothing else is sent with it.
    return r.sent.size() >= n && std::equal(frame.data(), frame.data() + n, r.sent.end() - static_cast<long>(n));
}

bool sTransaction::covers(std::string_view p) const {
    return nodes && std::any_of(nodes->begin(), nodes->end(), [&](const sCoveredNode& n) { return n.path == p; });
}

// Takes the written value or the answered one, then cuts the node out by its offset and size. A
// refused or unanswered read leaves value empty, so a node with any bytes gives an empty result.
std::vector<std::uint8_t> sTransaction::bytesOf(std::string_view p) const {
    std::vector<std::uint8_t> value;
    if (isWrite()) {
        value = data;
    } else if (reply.size() > kMaHeaderSize && reply[0] == maReadReply) {
        value.assign(reply.begin() + kMaHeaderSize, reply.end());
    }
    if (!nodes) return {};
    for (const sCoveredNode& n : *nodes) {
        // The bounds check guards against a value shorter than the node list implies: a node at
        // offset 3 with size 2 needs at least 5 bytes, otherwise the result is empty.
        if (n.path == p && n.offset + n.size <= value.size()) {
            return {value.begin() + n.offset, value.begin() + n.offset + n.size};
        }
    }
    return {};
}

std::vector<sTransaction> transactionsOf(const cControllerEmulator& emu) {
    std::vector<sTransaction> out;
    for (auto& r : emu.requests()) {
        // The payload indexes below rely on a whole header being present.
        if (!r.frameOk || r.payload.size() < kMaHeaderSize) continue;
        sTransaction t;
        t.kind = r.payload[0];
        t.address = addressText({r.payload[2], r.payload[3], r.payload[4]});
        t.data.assign(r.payload.begin() + kMaHeaderSize, r.payload.end());
        // Must come before the move on the next line: replySent reads r.reply, and an emptied
        // reply would count as not sent.
        t.replySent = replySent(r);
        t.reply = std::move(r.reply);
        t.dropped = r.dropped;
        t.at = r.receivedAt;
        t.tick = r.tick;
        t.nodes = std::move(r.nodes);
        out.push_back(std::move(t));
    }
    return out;
}

std::vector<sTransaction> writesTo(const cControllerEmulator& emu, std::string_view path) {
    return filtered(emu, [](const sTransaction& t, std::string_view p) { return t.isWrite() && t.covers(p); }, path);
}

std::vector<sTransaction> readsOf(const cControllerEmulator& emu, std::string_view path) {
    return filtered(emu, [](const sTransaction& t, std::string_view p) { return t.isRead() && t.covers(p); }, path);
}

std::vector<sTransaction> writesAfter(const cControllerEmulator& emu, Clock::time_point when) {
    std::vector<sTransaction> out;
    for (auto& t : transactionsOf(emu)) {
        // Strictly later: a write received exactly at when is not returned.
        if (t.isWrite() && t.at > when) out.push_back(std::move(t));
    }
    return out;
}

std::string trafficDump(const cControllerEmulator& emu) {
    const auto requests = emu.requests();
    if (requests.empty()) return "(no traffic)\n";
    // Times count from the first recorded frame, even a bad one, so they can differ from those of
    // the transaction dump, which starts at its own first entry.
    const Clock::time_point t0 = requests.front().receivedAt;
    std::string out;
    for (const auto& r : requests) {
        out += since(t0, r.receivedAt) + " t" + std::to_string(r.tick) + " ";
        if (!r.frameOk) {
            out += "bad frame " + hex(r.frame);
        } else if (r.payload.size() >= kMaHeaderSize) {
            const char* kind = r.payload[0] == maWriteRequest ? "write" : r.payload[0] == maReadRequest ? "read" : "?";
            out += std::string(kind) + " " + addressText({r.payload[2], r.payload[3], r.payload[4]});
            if (!r.path().empty()) out += " " + r.path();
            if (r.payload.size() > kMaHeaderSize) out += " " + hex(r.payload, kMaHeaderSize);
        } else {
            out += "request " + hex(r.payload);
        }
        // Shows the reply the controller made even if it never went out; the marks after it tell
        // what became of it.
        if (!r.reply.empty()) out += " -> " + hex(r.reply);
        if (r.faulted) out += " (fault " + std::to_string(static_cast<int>(r.fault)) + ")";
        if (r.silenced) out += " (deaf)";
        if (r.dropped) out += " (dropped)";
        if (!r.answered) out += " (no answer)";
        out += "\n";
    }
    return out;
}

std::string trafficDump(const std::vector<sTransaction>& transactions) {
    if (transactions.empty()) return "(no transactions)\n";
    const Clock::time_point t0 = transactions.front().at;
    std::string out;
    for (const auto& t : transactions) {
        out += since(t0, t.at) + " t" + std::to_string(t.tick) + " " + (t.isWrite() ? "write " : "read ") + t.address;
        if (!t.path().empty()) out += " " + t.path();
        if (!t.data.empty()) out += " " + hex(t.data);
        out += t.reply.empty() ? std::string(" (no answer)") : " -> " + hex(t.reply);
        // Printed only when there was a reply, to tell a withheld or spoilt one from no reply at
        // all.
        if (!t.reply.empty() && !t.replySent) out += " (not sent whole)";
        out += "\n";
    }
    return out;
}
