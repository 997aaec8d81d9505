// Starts the toolkit once for the whole test binary.
#include <gtest/gtest.h>

#include "ui/application.h"

namespace {

class UiEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ui::App().Initialize(); }
};

[[maybe_unused]] auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

}  // namespace
