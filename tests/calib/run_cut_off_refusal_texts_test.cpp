// What the calibration windows' line says when the controller refuses writes
// of a cut-off run's write-back: every refused setting by name, in quotes,
// in the order refused, and "the other settings" or "the rest" only when the
// controller took some of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "calib/Calib_nodes.h"
#include "calib/Calib_run_cut_off.h"
#include "calib/Calib_run_line_texts.h"
#include "calib_form_tree.h"

namespace {

const std::string rtLost = "The calibration stopped because the connection to the controller was lost.\n";

// The nodes a stop puts back, each a setting of its own name.
struct sStopNode {
    cElement* node;
    const char* name;
};

// Every byte of the node's value set to `fill`.
void rtFill(cElement& node, unsigned char fill) {
    const std::vector<unsigned char> image(node.getSize(), fill);
    node.loadFromImage(image.data());
}

class RunCutOffRefusalTexts : public ::testing::Test {
protected:
    RunCutOffRefusalTexts() {
        setFirmware(tree, 1220000);
        *tree.controller.serialNo.value() = 4711;
        settle(tree);
        auto& injector = tree.config.injector;
        auto& autoCalib = tree.calib.autoCalib;
        nodes = {
            {&injector.typeOfAlgorithm, "Injection algorithm"},
            {&injector.enableMaskOnPet, "Gas injectors enabled on petrol"},
            {&injector.enableMaskOnGas, "Gas injectors enabled on gas"},
            {&autoCalib.k, "Correction value"},
            {&autoCalib.kB, "kB"},
            {&autoCalib.tau, "offset [ms]"},
            {&autoCalib.bMax, "Full load petrol time"},
            {&injector.type, "Injection type (Injection system)"},
            {&tree.config.engine.nozzleDiameter, "Nozzle"},
        };
    }

    // A run cut off by the line whose stop puts the first `count` nodes back
    // (each to 1, the run having left 0), read again on its controller.
    void cutOffAndReadAgain(std::size_t count, cRunCutOff::eWriteBack kind) {
        for (const sStopNode& n : nodes) rtFill(*n.node, 0);
        settle(tree);
        cRunCutOff::sCutOffRun run;
        run.controller = controllerIdentityOf(tree);
        run.stopWouldWrite = true;
        run.kind = kind;
        run.stop = [this, count] {
            for (std::size_t i = 0; i < count; ++i) rtFill(*nodes[i].node, 1);
        };
        cutOff.runCutOff(&tree, std::move(run));
        ASSERT_TRUE(cutOff.controllerRead(&tree, [] { return true; }));
    }
    // The daemon's reports of a write phase: the node refused or written.
    void daemonRefuses(cElement& node) {
        node.setWriteRequest(0);
        cutOff.elementRefused(&tree, reinterpret_cast<std::intptr_t>(&node));
    }
    void daemonWrites(cElement& node) {
        node.setWriteRequest(0);
        cutOff.elementWritten(&tree, reinterpret_cast<std::intptr_t>(&node));
    }

    cDevTarvos tree;
    std::vector<sStopNode> nodes;
    cRunCutOff cutOff;
};

}  // namespace

TEST_F(RunCutOffRefusalTexts, EveryRefusedSettingIsNamedAndTheRestOnlyWhenSomeWasWritten) {
    using eWriteBack = cRunCutOff::eWriteBack;
    struct Case {
        const char* name;
        eWriteBack kind;
        std::size_t putBack, refused;
        std::string meanwhile;   // after the refusals, the rest still on its way
        std::string last;
    };
    const std::string many =
        "\"Injection algorithm\", \"Gas injectors enabled on petrol\", \"Gas injectors enabled on gas\", "
        "\"Correction value\", \"kB\", \"offset [ms]\", \"Full load petrol time\", "
        "\"Injection type (Injection system)\"";
    const Case cases[] = {
        {"one refused, the rest written", eWriteBack::settingsBefore, 3, 1,
         "The controller refused \"Injection algorithm\"; the other settings from before are being written back.",
         "The controller refused \"Injection algorithm\"; the other settings from before were written back."},
        {"two refused, the rest written", eWriteBack::settingsBefore, 3, 2,
         "The controller refused \"Injection algorithm\", \"Gas injectors enabled on petrol\"; the other settings "
         "from before are being written back.",
         "The controller refused \"Injection algorithm\", \"Gas injectors enabled on petrol\"; the other settings "
         "from before were written back."},
        {"eight refused, the rest written", eWriteBack::settingsBefore, 9, 8,
         "The controller refused " + many + "; the other settings from before are being written back.",
         "The controller refused " + many + "; the other settings from before were written back."},
        {"the only one refused", eWriteBack::settingsBefore, 1, 1, "",
         "The controller refused \"Injection algorithm\": nothing of the write-back was taken."},
        {"two refused, all there was", eWriteBack::settingsBefore, 2, 2, "",
         "The controller refused \"Injection algorithm\", \"Gas injectors enabled on petrol\": nothing of the "
         "write-back was taken."},
        {"eight refused, all there was", eWriteBack::settingsBefore, 8, 8, "",
         "The controller refused " + many + ": nothing of the write-back was taken."},
        {"a result: one refused, the rest written", eWriteBack::result, 2, 1,
         "The controller refused \"Injection algorithm\"; the rest of the result is being written to it.",
         "The controller refused \"Injection algorithm\"; the rest of the result was written to it."},
        {"a result: eight refused, all there was", eWriteBack::result, 8, 8, "",
         "The controller refused " + many + ": nothing of the result was taken."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cutOff.drop();
        cutOffAndReadAgain(c.putBack, c.kind);
        if (HasFatalFailure()) return;
        for (std::size_t i = 0; i < c.refused; ++i) daemonRefuses(*nodes[i].node);
        if (!c.meanwhile.empty()) {
            EXPECT_EQ(cutOff.text(), rtLost + c.meanwhile);
            EXPECT_TRUE(cutOff.writeBackWaiting());
        }
        for (std::size_t i = c.refused; i < c.putBack; ++i) daemonWrites(*nodes[i].node);
        EXPECT_EQ(cutOff.text(), rtLost + c.last);
        EXPECT_FALSE(cutOff.writeBackWaiting());
    }
}

// Refused after a lost line, a leaf written before the loss still counts as
// taken: the repeat leaves out what the controller holds already.
TEST_F(RunCutOffRefusalTexts, WhatWasWrittenBeforeALostLineCountsAsTaken) {
    cutOffAndReadAgain(2, cRunCutOff::eWriteBack::settingsBefore);
    if (HasFatalFailure()) return;
    daemonWrites(*nodes[1].node);
    cutOff.lineLost();
    // Read again: the controller holds the stop's value of what was written
    // and the run's of the rest.
    rtFill(*nodes[0].node, 0);
    settle(tree);
    ASSERT_TRUE(cutOff.controllerRead(&tree, [] { return true; }));
    EXPECT_EQ(nodes[1].node->getWriteRequest(), 0);
    daemonRefuses(*nodes[0].node);
    EXPECT_EQ(cutOff.text(),
              rtLost + "The controller refused \"Injection algorithm\"; the other settings from before were written back.");
}

// A run ended by a refusal: its first line names the refused setting, so the
// second, on its stop's write-back, does not name it again when the
// controller refuses the stop's write of it too; any other setting refused
// is named there.
TEST_F(RunCutOffRefusalTexts, TheSettingThatEndedTheRunIsNamedOnce) {
    const std::string first = "The calibration stopped: the controller refused \"Correction value\".\n";
    const struct {
        const char* name;
        std::vector<std::size_t> refused;   // of the stop's writes, by node
        std::string second;
    } cases[] = {
        {"only the setting that ended it", {3}, "The other settings from before the calibration were written back."},
        {"and another", {3, 0},
         "The controller refused \"Injection algorithm\"; the other settings from before were written back."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cRunCutOff refusedRun;
        for (const sStopNode& n : nodes) rtFill(*n.node, 0);
        settle(tree);
        cRunCutOff::sCutOffRun run;
        run.controller = controllerIdentityOf(tree);
        run.stopWouldWrite = true;
        run.stop = [this] {
            for (std::size_t i = 0; i < 4; ++i) rtFill(*nodes[i].node, 1);
        };
        refusedRun.runRefused(&tree, std::move(run), nodes[3].node, [] { return true; });
        for (std::size_t i = 0; i < 4; ++i) {
            const bool refuses = std::find(c.refused.begin(), c.refused.end(), i) != c.refused.end();
            nodes[i].node->setWriteRequest(0);
            const auto element = reinterpret_cast<std::intptr_t>(nodes[i].node);
            if (refuses) {
                refusedRun.elementRefused(&tree, element);
            } else {
                refusedRun.elementWritten(&tree, element);
            }
        }
        EXPECT_EQ(refusedRun.text(), first + c.second);
        EXPECT_EQ(refusedRun.text().find("\"Correction value\"", first.size()), std::string::npos);
    }
}
