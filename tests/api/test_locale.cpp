// The wire formats under a locale whose decimal separator is a comma, as the
// program runs once gtk_init has taken the locale from the environment.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "api/ask.h"
#include "api/encoding.h"
#include "api/json.h"
#include "support/scopedlocale.h"

namespace api {
namespace {

TEST(CommaLocale, JsonNumbersReadAndWriteWithAPoint) {
    vxtest::ScopedLocale locale;
    VX_REQUIRE_COMMA_LOCALE(locale);

    TJsonDoc doc = ParseJsonObject(
        R"({"score":0.875,"big":1.5e3,"neg":-2.25,"count":1234567,"cut":7.9,"text":"0,5"})");
    ASSERT_TRUE(doc);
    EXPECT_DOUBLE_EQ(doc->Float("score"), 0.875);
    EXPECT_DOUBLE_EQ(doc->Float("big"), 1500.0);
    EXPECT_DOUBLE_EQ(doc->Float("neg"), -2.25);
    EXPECT_EQ(doc->Int("count"), 1234567);
    EXPECT_EQ(doc->Int("cut"), 7);
    EXPECT_EQ(doc->Str("text"), "0,5");
    // A comma is no decimal separator on the wire, whatever the locale says.
    EXPECT_FALSE(ParseJsonObject(R"({"score":0,875})"));

    nlohmann::ordered_json body = {{"score", 0.5}, {"count", 1234567}};
    const TRequestBody b = BuildJsonBody(body);
    EXPECT_NE(b.body.find("0.5"), std::string::npos) << b.body;
    EXPECT_NE(b.body.find("1234567"), std::string::npos) << b.body;
    EXPECT_EQ(b.body.find(','), b.body.find(",\"count\"")) << b.body;
}

TEST(CommaLocale, AskReplyScoresAndMultipartBoundary) {
    vxtest::ScopedLocale locale;
    VX_REQUIRE_COMMA_LOCALE(locale);

    TAskResult r;
    EXPECT_TRUE(
        ReadAskStream(R"({"answer":"Да.","sources":[{"law":"КТ","score":0.75}]})", 200, "OK", r));
    ASSERT_EQ(r.sources.size(), 1u);
    EXPECT_DOUBLE_EQ(r.sources[0].score, 0.75);

    EXPECT_EQ(MakeBoundary().find_first_not_of("-VandrilexBoundary0123456789ABCDEF"),
              std::string::npos);
}

}  // namespace
}  // namespace api
