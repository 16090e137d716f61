#pragma once

// A live tree of its own in gDevice for one window test, the application
// object the windows need, and the shell's hooks they reach it through.

#include <gtest/gtest.h>

#include "app/App_shell_hooks.h"
#include "app/core/App_globals.h"
#include "device/Dev_tarvos.h"
#include "test_application.h"

class LiveTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        registerShellHooks();
        savedDevice_ = gDevice;
        gDevice = &live;
    }
    void TearDown() override { gDevice = savedDevice_; }

    cDevTarvos live;

private:
    cDevTarvos* savedDevice_ = nullptr;
};
