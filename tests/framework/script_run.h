// Runs dialogs from a script in a fresh VORN_ROOT and reads back the transcript.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "dialog_script.h"
#include "scratch_root.h"

class ScriptRun : public vorn::test::ScratchRootTest {
protected:
    void SetUp() override {
        ScratchRootTest::SetUp();
        setenv("VORN_UI_TRANSCRIPT", (root() + "/transcript").c_str(), 1);
    }

    std::string driver_path() const override { return VORN_TEST_DRIVER_DIR; }

    // The script for every dialog the test then runs.
    void script(const std::string& text) const { dialogs().set(text); }

    std::vector<std::string> transcript() const { return dialogs().lines(); }
    std::string transcript_text() const { return dialogs().text(); }

    // The index of the first line starting with prefix at or after from, or -1.
    int find_line(const std::string& prefix, int from = 0) const {
        return dialogs().find(prefix, from);
    }

    vorn::test::DialogScript dialogs() const { return vorn::test::DialogScript(root()); }
};
