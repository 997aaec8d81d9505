// The loader behind every library opened on demand.
#include <gtest/gtest.h>

#include "common/ondemand.h"

namespace {

using Cos = double (*)(double);

double Twice(double x) {
    return 2 * x;
}

TEST(OnDemandLoader, OpensALibraryByItsSonameAndFindsItsFunctions) {
    void* lib = common::OpenOnDemand("libm.so.6");
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(common::OpenOnDemand("libm.so.6"), lib) << "opened once, the same handle after";
    Cos cosine = nullptr;
    ASSERT_TRUE(common::Resolve(lib, "cos", cosine));
    EXPECT_EQ(cosine(0.0), 1.0);
}

TEST(OnDemandLoader, AMissingLibraryOrFunctionIsNullNeverAGuess) {
    EXPECT_EQ(common::OpenOnDemand("libvx-no-such-library.so.1"), nullptr);
    // A soname is looked up on the library path, not as a file beside the program.
    EXPECT_EQ(common::OpenOnDemand("vx-no-such-library"), nullptr);

    void* lib = common::OpenOnDemand("libm.so.6");
    ASSERT_NE(lib, nullptr);
    Cos fn = &Twice;
    EXPECT_FALSE(common::Resolve(lib, "vx_no_such_function", fn));
    EXPECT_EQ(fn, nullptr) << "a failed look-up leaves nothing callable behind";

    // Without a library nothing is looked up in the program's own symbols,
    // where a library linked at start (or this test's libm) would be found.
    EXPECT_EQ(common::FindFunction(nullptr, "cos"), nullptr);
    fn = nullptr;
    EXPECT_FALSE(common::Resolve(nullptr, "cos", fn));
}

}  // namespace
