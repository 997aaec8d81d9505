// Fixture of the tests that open windows: skips without a display and frees
// the forms a test leaves behind.
#pragma once

#include <gtest/gtest.h>

#include "ui/application.h"
#include "ui/form.h"
#include "ui/testing.h"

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
