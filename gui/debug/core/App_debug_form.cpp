/*
 * Turns a copy of the device tree into the texts of the debug labels, and puts read requests,
 * typed numbers and single bits into the live tree. The functions that read take a const tree and
 * do no locking. Those that change the live tree lock it, alter it, set a request on the node and
 * end with unlockAndNotify; if the lock fails they leave the tree as it was.
 */
#include "gui/debug/core/App_debug_form.h"

#include <cstdint>

#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"
#include "platform/base/Msw_number_text.h"

namespace {

// The 32 bits as a two's complement number, as the controller keeps its
// signed debug values.
std::string signed32(unsigned v) { return std::to_string(static_cast<std::int32_t>(v)); }
// 65535 gives "-1" and 32767 stays "32767".
std::string signed16(unsigned short v) { return std::to_string(static_cast<std::int16_t>(v)); }

}  // namespace

// The order of the texts is the order of the labels: 4 bytes, 4 words, 3 longs, kGlobal and 12
// coefficients, 24 in all. The index runs unchecked, so debugReadLabelCount has to grow with a
// value added here.
std::array<std::string, debugReadLabelCount> debugReadTexts(const cDevTarvos& t) {
    std::array<std::string, debugReadLabelCount> texts;
    int n = 0;
    const unsigned char* bytes = t.debug.rdByte.constValue();
    for (int i = 0; i < 4; ++i) texts[n++] = std::to_string(bytes[i]);
    const unsigned short* words = t.debug.rdInt.constValue();
    for (int i = 0; i < 4; ++i) texts[n++] = signed16(words[i]);
    const unsigned* longs = t.debug.rdLong.constValue();
    for (int i = 0; i < 3; ++i) texts[n++] = signed32(longs[i]);
    const cAlgorithm& a = t.algorithm;
    // Unlike the coefficients after it, this one is shown unsigned.
    texts[n++] = std::to_string(*a.kGlobal.constValue());
    for (const cVariable<unsigned>* k : {&a.kPsi, &a.kTg, &a.kPg, &a.kPrognosis, &a.k1, &a.k2, &a.k3, &a.k4, &a.k5,
                                         &a.k6, &a.k7, &a.k8}) {
        texts[n++] = signed32(*k->constValue());
    }
    return texts;
}

void markDebugReads(cDevTarvos& live) {
    if (live.lock() != errOk) return;
    live.debug.rdByte.setReadRequest(1);
    live.debug.rdInt.setReadRequest(1);
    live.debug.rdLong.setReadRequest(1);
    live.algorithm.setReadRequest(1);
    live.unlockAndNotify();
}

const char* debugRangeMessage(eDebugCells cells) {
    return cells == eDebugCells::bytes ? "Value out of range [0, 255]" : "Value out of range [0, 65535]";
}

eDebugEntry storeDebugEntry(cDevTarvos& live, eDebugCells cells, int index, std::string_view text) {
    int value = 0;
    if (!strToInt(text, value)) return eDebugEntry::notANumber;
    const unsigned limit = cells == eDebugCells::bytes ? 0xFF : 0xFFFF;
    // The cast lets one comparison cover both ends: -1 becomes 4294967295 and fails like 256 does
    // for a byte.
    if (static_cast<unsigned>(value) > limit) return eDebugEntry::outOfRange;
    if (live.lock() != errOk) return eDebugEntry::stored;
    if (cells == eDebugCells::bytes) {
        // The index is used unchecked, so the caller must keep it within the node's cells.
        live.debug.wrByte.value()[index] = static_cast<unsigned char>(value);
        live.debug.wrByte.setWriteRequest(1);
    } else {
        live.debug.wrInt.value()[index] = static_cast<unsigned short>(value);
        live.debug.wrInt.setWriteRequest(1);
    }
    live.unlockAndNotify();
    return eDebugEntry::stored;
}

namespace {

cVariable<unsigned char>& bitsNode(cDevTarvos& t, eDebugBits bits) {
    return bits == eDebugBits::debugBits ? t.debug.wrBits : t.config.engine.sensorEmulation;
}

}  // namespace

unsigned char debugBitsOf(const cDevTarvos& snapshot, eDebugBits bits) {
    return bits == eDebugBits::debugBits ? *snapshot.debug.wrBits.constValue()
                                         : *snapshot.config.engine.sensorEmulation.constValue();
}

void storeDebugBit(cDevTarvos& live, eDebugBits bits, int bit, bool set) {
    // The bit is tested before the lock is taken, so a bad number returns with nothing to unlock.
    if (bit < 0 || bit > 7 || live.lock() != errOk) return;
    cVariable<unsigned char>& node = bitsNode(live, bits);
    const auto mask = static_cast<unsigned char>(1u << bit);
    unsigned char& value = *node.value();
    // The other bits keep their values: setting bit 1 in 0x05 gives 0x07, clearing bit 0 gives
    // 0x04.
    value = static_cast<unsigned char>(set ? (value | mask) : (value & ~mask));
    node.setWriteRequest(1);
    live.unlockAndNotify();
}
