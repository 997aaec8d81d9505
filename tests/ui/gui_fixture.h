// Fixture of the tests that open windows: skips without a display and frees
// the forms a test leaves behind.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "ui/application.h"
#include "ui/form.h"
#include "ui/testing.h"

// A scratch file name of this process (test binaries may run side by side).
inline std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "/" + std::to_string(getpid()) + "-" + name;
}

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ui::App().Initialized()) GTEST_SKIP() << "no display";
    }
    void TearDown() override {
        while (!ui::App().Forms().empty()) ui::App().Forms().back()->Free();
        ui::testing::ProcessFor(5);
    }
};
