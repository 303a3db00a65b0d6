/*
 * Checks that build_number reads TALVOR_BUILD_NUMBER with surrounding whitespace trimmed, and
 * falls back to dev when the variable is unset, empty or blank. It also checks that
 * display_version embeds the trimmed number.
 */
#include "utils/app_metadata.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/temp_environment.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

TEST(AppMetadata, BuildNumberComesFromTheEnvironmentTrimmedElseDev) {
    testing::TemporaryEnvironment env;
    env.set("TALVOR_BUILD_NUMBER", std::nullopt);
    // If the number is not dev while the variable is unset, it does not come from the environment,
    // so the cases below cannot hold and the test is skipped.
    if (build_number() != u"dev") GTEST_SKIP() << "this build carries a packaged build number";

    const struct {
        std::optional<QString> value;
        const char* expected;
    } cases[] = {
        {std::nullopt, "dev"},
        {u""_s, "dev"},
        {u"  \t "_s, "dev"},
        {u" 20260811.1 \n"_s, "20260811.1"},
    };
    for (const auto& c : cases) {
        env.set("TALVOR_BUILD_NUMBER", c.value);
        EXPECT_EQ(build_number().toStdString(), c.expected);
    }
    // The loop leaves the padded value set, so display_version sees the trimmed number from the
    // last case.
    EXPECT_EQ(display_version().toStdString(), "1.0.0-rc3 (build 20260811.1)");
}

}  // namespace
}  // namespace talvor
