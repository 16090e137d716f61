#pragma once

// A test whose program instances keep their lock, wake pipe and settings in
// folders of its own: a fresh folder under /tmp with run/ (the runtime
// folder, private as the system makes it) and config/, named by
// XDG_RUNTIME_DIR and XDG_CONFIG_HOME for the test's length.

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "main_window_fixture.h"

class InstanceFolders : public ::testing::Test {
protected:
    explicit InstanceFolders(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override {
        std::string pattern = "/tmp/" + prefix_ + "-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        std::filesystem::create_directories(root / "run");
        std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
        std::filesystem::create_directories(root / "config");
        runtime_ = std::make_unique<main_window_test::ScopedEnv>("XDG_RUNTIME_DIR", (root / "run").string());
        config_ = std::make_unique<main_window_test::ScopedEnv>("XDG_CONFIG_HOME", (root / "config").string());
    }
    void TearDown() override {
        runtime_.reset();
        config_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::filesystem::path root;

private:
    std::string prefix_;
    std::unique_ptr<main_window_test::ScopedEnv> runtime_, config_;
};
