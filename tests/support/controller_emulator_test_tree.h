/*
 * Builds a controller tree small enough to check by hand, with known values in it. Each member
 * hangs itself under its parent by passing this, and its place among the siblings that exist in a
 * firmware version gives its number in the address. Declaration order and version windows are
 * therefore part of the test data: moving, adding or removing a member shifts the addresses after
 * it. fill() writes through value() whatever the version, so both sides of a version window hold
 * data.
 */
#pragma once

#include "framework/Ds_array.h"
#include "framework/Ds_container.h"
#include "framework/Ds_element_version.h"
#include "framework/Ds_element_versions.h"
#include "framework/Ds_root.h"
#include "framework/Ds_variable.h"

// A small controller tree for the emulator and the protocol tests. It has
// the controller's fixed addresses (controller is the fifth branch,
// softwareVer 5.3.0, passwd 5.9.0, randPasswdRequest 5.11.0, sciBaudrate at
// 5.19.0, 5.22.0 or 5.23.0 by firmware), nodes whose windows move the
// addresses after them, a container with a single child, arrays of two-byte
// elements, and a `display` branch of live values.
namespace emulator_test_tree {

// The three helpers name the usual version windows. Both limits belong to the window: upTo(10899)
// and from(10900) meet with no gap and no overlap.
inline cElementVersions always() { return cElementVersions(cElementVersion(0, versionOpenEnd)); }
inline cElementVersions from(unsigned v) { return cElementVersions(cElementVersion(v, versionOpenEnd)); }
inline cElementVersions upTo(unsigned v) { return cElementVersions(cElementVersion(0, v)); }

struct cEngine : cContainer {
    using cContainer::cContainer;
    cVariable<unsigned char> cylCount{"cylCount", this, always()};
    cVariable<unsigned short> displacement{"displacement", this, always()};
    // Moves injType: it is the third child of engine (1.1.3) below firmware 1200000 and the fourth
    // (1.1.4) from there on.
    cVariable<unsigned char> sensorEmulation{"sensorEmulation", this, from(1200000)};
    cVariable<unsigned char> injType{"injType", this, always()};
};

struct cLambdaSensor : cContainer {
    using cContainer::cContainer;
    cVariable<unsigned char> type{"type", this, always()};
};

struct cConfig : cContainer {
    using cContainer::cContainer;
    cEngine engine{"engine", this};
    cLambdaSensor lambdaSensor{"lambdaSensor", this};
};

struct cCalib : cContainer {
    using cContainer::cContainer;
    // The first template argument is the shape of the whole array, the second its element: 3 rows
    // of 2 two-byte values, 12 bytes in all.
    cArray<unsigned short[3][2], unsigned short> coeffs{"coeffs", this, always()};
    cVariable<short> tau{"tau", this, always()};
};

struct cDisplay : cContainer {
    using cContainer::cContainer;
    cVariable<unsigned short> rpm{"rpm", this, always()};
    cVariable<unsigned short> gasInjTime{"gasInjTime", this, always()};
    cVariable<unsigned char> currFuel{"currFuel", this, always()};
};

// The windows of the two arrays exclude each other, so whichever exists is the first child, at
// 4.1.0, with 20 bytes up to firmware 10899 and 10 bytes after it.
struct cDiagn : cContainer {
    using cContainer::cContainer;
    cArray<unsigned char[20], unsigned char> obsEvents{"obsEvents", this, upTo(10899)};
    cArray<unsigned char[10], unsigned char> events{"events", this, from(10900)};
};

// The members up to about have no version limit, so their addresses are the same in every
// firmware: control, the sixteenth, is at 5.16.0. From dummy on, the windows decide.
struct cController : cContainer {
    using cContainer::cContainer;
    cVariable<unsigned char> id{"id", this, always()};
    cVariable<unsigned char> hardwareVer{"hardwareVer", this, always()};
    cVariable<unsigned int> softwareVer{"softwareVer", this, always()};
    cVariable<unsigned char> protocolVer{"protocolVer", this, always()};
    cVariable<unsigned char> bootloaderVer{"bootloaderVer", this, always()};
    cArray<unsigned char[22], unsigned char> dateTime{"dateTime", this, always()};
    cVariable<unsigned int> serialNo{"serialNo", this, always()};
    cVariable<unsigned int> date{"date", this, always()};
    cArray<unsigned char[8], unsigned char> passwd{"passwd", this, always()};
    cArray<unsigned char[8], unsigned char> passwdCmp{"passwdCmp", this, always()};
    cVariable<unsigned char> randPasswdRequest{"randPasswdRequest", this, always()};
    cVariable<unsigned short> ecuStartupCnt{"ecuStartupCnt", this, always()};
    cVariable<unsigned int> ecuUptime{"ecuUptime", this, always()};
    cVariable<unsigned char> eepromMemSet{"eepromMemSet", this, always()};
    cVariable<unsigned char> command{"command", this, always()};
    cVariable<unsigned char> control{"control", this, always()};
    cVariable<unsigned char> buzzer{"buzzer", this, always()};
    cArray<unsigned char[99], unsigned char> about{"about", this, always()};
    // Leaves just as sciBaudrate arrives: 5.19.0 is dummy up to 1101331 and sciBaudrate from
    // 1101332.
    cVariable<unsigned int> dummy{"dummy", this, upTo(1101331)};
    cVariable<unsigned char> reqDescString{"reqDescString", this, from(1101336)};
    cVariable<unsigned char> currDescString{"currDescString", this, from(1101336)};
    // Comes three versions after its neighbours, so from 1101339 it pushes descString and
    // sciBaudrate one place further.
    cVariable<unsigned char> descColor{"descColor", this, from(1101339)};
    cArray<unsigned char[20], unsigned char> descString{"descString", this, from(1101336)};
    // Declared last so that the windows before it move it: 5.19.0 from 1101332, 5.22.0 from
    // 1101336 with three description nodes ahead of it, and 5.23.0 from 1101339 with descColor as
    // the fourth. Older firmware has no such node.
    cVariable<unsigned char> sciBaudrate{"sciBaudrate", this, from(1101332)};
};

// The branches are numbered in this order, config 1 to controller 5. drivePetrol is an array
// directly under the root, in sixth place, so code that expects a branch at the top level meets a
// plain value there.
struct cTestTree : cRoot {
    cConfig config{"config", this};
    cCalib calib{"calib", this};
    cDisplay display{"display", this};
    cDiagn diagn{"diagn", this};
    cController controller{"controller", this};
    cArray<unsigned short[4], unsigned short> drivePetrol{"drivePetrol", this, always()};

    // Values with a distinct byte in every position.
    void fill() {
        *config.engine.cylCount.value() = 4;
        *config.engine.displacement.value() = 0x0640;
        *config.engine.sensorEmulation.value() = 1;
        *config.engine.injType.value() = 2;
        *config.lambdaSensor.type.value() = 3;
        // Six values from 0x0102 to 0x0B0C, stepping by 0x0202, so each byte from 01 to 0C occurs
        // once. Swapped bytes or a wrong row or column show up in a comparison.
        unsigned short v = 0x0102;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 2; ++c, v += 0x0202) calib.coeffs.value()[r][c] = v;
        }
        *calib.tau.value() = -300;
        *display.rpm.value() = 800;
        *display.gasInjTime.value() = 0x0BB8;
        *display.currFuel.value() = 1;
        // Runs from 0x40 to 0x53, while events runs from 0x60 to 0x69. The ranges do not meet, so
        // the bytes read tell which of the two arrays was served.
        for (unsigned char i = 0; i < 20; ++i) diagn.obsEvents.value()[i] = static_cast<unsigned char>(0x40 + i);
        for (unsigned char i = 0; i < 10; ++i) diagn.events.value()[i] = static_cast<unsigned char>(0x60 + i);
        *controller.id.value() = 0x21;
        *controller.hardwareVer.value() = 7;
        *controller.serialNo.value() = 123456;
        const char when[] = "2024-05-06 07:08";
        // sizeof counts the terminating zero, so 17 of the 22 bytes are written and the last five
        // are left as they were.
        for (unsigned i = 0; i < sizeof when; ++i) controller.dateTime.value()[i] = static_cast<unsigned char>(when[i]);
        *controller.sciBaudrate.value() = 3;
        // The last two values hold the same two bytes in opposite order, so both orders of the
        // pair occur in the data whichever way the memory stores a two-byte value.
        const unsigned short samples[4] = {0x0102, 0x0304, 0x7E7D, 0x7D7E};
        for (int i = 0; i < 4; ++i) drivePetrol.value()[i] = samples[i];
    }
};

}  // namespace emulator_test_tree
