#pragma once

// The file manager and the folder chooser on a temporary folder: their own
// settings file in gIniFile, a private user store (XDG_CONFIG_HOME), a data
// folder with vehicle data files of known times, and recorded message boxes.

#include <QDateTime>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/App_globals.h"
#include "platform/Msw_form.h"
#include "platform/Msw_message_box.h"
#include "platform/base/Msw_ini_file.h"
#include "platform/base/Msw_user_store.h"
#include "test_application.h"

namespace choose_test {

namespace fs = std::filesystem;

class ChooseFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        char pattern[] = "/tmp/karsolin-choose-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        data = root / "data";
        fs::create_directories(data);
        fs::create_directories(root / "config");
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) oldConfigHome_ = old;
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        // The user's own data folder, made when no folder is set.
        if (const char* old = std::getenv("XDG_DATA_HOME")) oldDataHome_ = old;
        setenv("XDG_DATA_HOME", (root / "share").c_str(), 1);
        savedIni_ = gIniFile;
        gIniFile = new cIniFile(settingsFile().string());
        previousHook_ = setMessageBoxHook([this](const sMessageBoxRequest& r) {
            boxes.push_back(r);
            if (!answers.empty()) {
                const int a = answers.front();
                answers.pop_front();
                return a;
            }
            return r.buttons == TMsgButtons::YesNo ? int(mrNo) : int(mrOk);
        });
    }

    void TearDown() override {
        setMessageBoxHook(previousHook_);
        delete gIniFile;
        gIniFile = savedIni_;
        if (oldConfigHome_) {
            setenv("XDG_CONFIG_HOME", oldConfigHome_->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        if (oldDataHome_) {
            setenv("XDG_DATA_HOME", oldDataHome_->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path settingsFile() const { return root / "Karsolin.ini"; }

    void setDataDir(const std::string& folder) { gIniFile->writeString("Config", "DataDir", folder); }

    // A file with the given last-write time (local time).
    static void makeFile(const fs::path& path, const QDateTime& written) {
        std::ofstream(path) << "x";
        QFile f(QString::fromStdString(path.string()));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
    }

    // What the settings file on disk holds.
    std::string storedDataDir() const {
        const cIniFile onDisk(settingsFile().string());
        return onDisk.readString("Config", "DataDir", "<none>");
    }

    fs::path root;
    fs::path data;
    std::vector<sMessageBoxRequest> boxes;
    std::deque<int> answers;

private:
    cIniFile* savedIni_ = nullptr;
    std::optional<std::string> oldConfigHome_;
    std::optional<std::string> oldDataHome_;
    MessageBoxHook previousHook_;
};

}  // namespace choose_test
