#pragma once

// The error log and the event recorder of the diagnostics window: file
// dialogs answered by the test, a conversion stand-in in the program's folder.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "diag_fixture.h"
#include "platform/Msw_file_dialog.h"

namespace diag_test {

namespace fs = std::filesystem;

class DiagErrorLogTest : public DiagConnectedTest {
protected:
    void SetUp() override {
        DiagConnectedTest::SetUp();
        previousFileHook_ = setFileDialogHook([this](const sFileDialogRequest& r) -> std::optional<QString> {
            fileRequests.push_back(r);
            return fileAnswer;
        });
    }
    void TearDown() override {
        setFileDialogHook(previousFileHook_);
        DiagConnectedTest::TearDown();
    }

    // The windows without a connection.
    void openWindows() {
        if (MainForm) return;
        createMainWindow();
        createWorkspaceWindows();
        // These tests count the diagnostics window's reads: the gas-injector
        // window's mask poll (its own tests' subject) stays off.
        GasInjConfigForm->RefreshTM.stop();
    }

    // The stand-in for the conversion program: writes its folder and its
    // arguments, one a line, into args.txt beside the program.
    fs::path installConverter(const std::string& name = "my_macro") {
        const fs::path program = programDir / name;
        std::ofstream(program) << "#!/bin/sh\n"
                                  "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$(dirname \"$0\")/args.tmp\"\n"
                                  "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n";
        ::chmod(program.c_str(), 0755);
        return program;
    }
    std::vector<std::string> converterArgs(int waitMs = 10000) const {
        const fs::path file = programDir / "args.txt";
        pumpEventsUntil([&] { return fs::exists(file); }, waitMs);
        std::vector<std::string> lines;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    static std::string fileBytes(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::vector<sFileDialogRequest> fileRequests;
    std::optional<QString> fileAnswer;

private:
    FileDialogHook previousFileHook_;
};

}  // namespace diag_test
