#pragma once

#include "framework/Ds_array.h"
#include "framework/Ds_container.h"
#include "framework/Ds_root.h"
#include "framework/Ds_variable.h"

// A small tree with the shapes that matter for layout and addresses:
//
//   alpha            speed u16 always, oldCounter u32 to 99, newCounter u32
//                    from 100, map u16[3][2] from 100 (windows that exclude
//                    each other)
//   beta             legacy u8 to 99 (a first child that goes absent),
//                    mode u8, counts u32[2]
//   gamma.inner      temp s8: containers with one present child each
//   record           u16[4], a leaf of the root
//   late             flag u8 and text u8[5], both from 200
inline cElementVersions window(unsigned lowest, unsigned highest) {
    return cElementVersions(cElementVersion(lowest, highest));
}

struct AlphaBranch : cContainer {
    AlphaBranch(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
    cVariable<unsigned short> speed{"speed", this, window(0, versionOpenEnd)};
    cVariable<unsigned int> oldCounter{"oldCounter", this, window(0, 99)};
    cVariable<unsigned int> newCounter{"newCounter", this, window(100, versionOpenEnd)};
    cArray<unsigned short[3][2], unsigned short> map{"map", this, window(100, versionOpenEnd)};
};

struct BetaBranch : cContainer {
    BetaBranch(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
    cVariable<unsigned char> legacy{"legacy", this, window(0, 99)};
    cVariable<unsigned char> mode{"mode", this, window(0, versionOpenEnd)};
    cArray<unsigned int[2], unsigned int> counts{"counts", this, window(0, versionOpenEnd)};
};

struct InnerBranch : cContainer {
    InnerBranch(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
    cVariable<signed char> temp{"temp", this, window(0, versionOpenEnd)};
};

struct GammaBranch : cContainer {
    GammaBranch(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
    InnerBranch inner{"inner", this};
};

struct LateBranch : cContainer {
    LateBranch(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
    cVariable<unsigned char> flag{"flag", this, window(200, versionOpenEnd)};
    cArray<unsigned char[5], unsigned char> text{"text", this, window(200, versionOpenEnd)};
};

struct SyntheticTree : cRoot {
    AlphaBranch alpha{"alpha", this};
    BetaBranch beta{"beta", this};
    GammaBranch gamma{"gamma", this};
    cArray<unsigned short[4], unsigned short> record{"record", this, window(0, versionOpenEnd)};
    LateBranch late{"late", this};

    // Values with a distinct byte in every position.
    void fill() {
        *alpha.speed.value() = 0x1234;
        *alpha.oldCounter.value() = 0x55667788;
        *alpha.newCounter.value() = 0x11223344;
        unsigned short v = 0x0102;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 2; ++c, v += 0x0202) alpha.map.value()[r][c] = v;
        }
        *beta.legacy.value() = 0x99;
        *beta.mode.value() = 0x7F;
        beta.counts.value()[0] = 0xA1A2A3A4;
        beta.counts.value()[1] = 0xB1B2B3B4;
        *gamma.inner.temp.value() = -2;
        const unsigned short samples[4] = {0x0001, 0x0203, 0x0405, 0x0607};
        for (int i = 0; i < 4; ++i) record.value()[i] = samples[i];
        *late.flag.value() = 0xC3;
        for (unsigned char i = 0; i < 5; ++i) late.text.value()[i] = static_cast<unsigned char>('a' + i);
    }
};
