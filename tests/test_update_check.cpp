// The update check's engine without any window: the typed result of an answer, its text form, the daily rule and
// the announcement text.

#include "core/UpdateCheck.h"
#include "core/UpdateCheckTime.h"
#include "core/VersionFile.h"
#include "support/UpdateResultText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace std::chrono;

struct AnswerCase {
    const char *name;
    bool serverAnswered;
    int status;
    std::string body;
    core::UpdateCheckResult expected;
    const char *text; // the result's text form
};

class UpdateAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(UpdateAnswers, AreDecodedOnceIntoATypedResult)
{
    const AnswerCase &c = GetParam();
    const core::UpdateCheckResult result = core::UpdateResultFor({c.serverAnswered, c.status, c.body}, "1.2.0.0");
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(testsupport::UpdateResultText(result), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    , UpdateAnswers,
    ::testing::Values(
        AnswerCase{"NotReached", false, 0, "Version=1.3.0.0", {core::UpdateCheckStatus::CannotConnect, {}}, "error1"},
        AnswerCase{"NotFound", true, 404, "Version=1.3.0.0", {core::UpdateCheckStatus::BadAnswer, {}}, "error2"},
        AnswerCase{"SameVersion", true, 200, "Version=1.2.0.0", {core::UpdateCheckStatus::NoDifferentVersion, {}}, ""},
        AnswerCase{"NoKey", true, 200, "version=1.3.0.0", {core::UpdateCheckStatus::NoDifferentVersion, {}}, ""},
        AnswerCase{
            "Newer", true, 200, "Version=1.3.0.0\r\n", {core::UpdateCheckStatus::Published, "1.3.0.0"}, "1.3.0.0"},
        // Seven characters without a dot are published but are no version.
        AnswerCase{
            "NoDot", true, 200, "Version=1-3-0-0", {core::UpdateCheckStatus::UnreadableVersion, "1-3-0-0"}, "1-3-0-0"},
        // Each byte is one character: a Latin-1 byte comes back as UTF-8.
        AnswerCase{"Latin1Byte",
                   true,
                   200,
                   "Version=1.3\xE9",
                   {core::UpdateCheckStatus::Published, "1.3\xC3\xA9"},
                   "1.3\xC3\xA9"}),
    [](const ::testing::TestParamInfo<AnswerCase> &p) { return std::string(p.param.name); });

TEST(UpdateResultText, NoAnswerInTimeReadsAsNoDifferentVersion)
{
    EXPECT_EQ(testsupport::UpdateResultText({core::UpdateCheckStatus::NoAnswerInTime, {}}), "");
}

TEST(DailyUpdateCheck, AsksWaitsOrReplacesTheStoredTime)
{
    const core::LocalTime now = local_days{2014y / March / 5} + 17h + 45min + 9s;
    const struct {
        std::optional<std::string> stored;
        core::DailyCheckStep step;
    } cases[] = {
        {std::nullopt, core::DailyCheckStep::Ask},
        {"", core::DailyCheckStep::Ask},
        {"04/03/2014 17:45:09", core::DailyCheckStep::Wait}, // exactly a day: not more
        {"04/03/2014 17:45:08", core::DailyCheckStep::Ask},  // a second more
        {"06/03/2014 17:45:10", core::DailyCheckStep::Ask},  // in the future by more than a day
        {"5/3/2014 17:00", core::DailyCheckStep::Wait},      // as a person might type it
        {"2014-03-05", core::DailyCheckStep::ReplaceStoredTime},
        {"05/03/2014 17:45:09 x", core::DailyCheckStep::ReplaceStoredTime},
    };
    for (const auto &c : cases)
        EXPECT_EQ(core::DailyCheckStepFor(c.stored, now), c.step) << c.stored.value_or("(no value)");
}

TEST(UpdateAnnouncement, ReplacesEveryPlaceholderInEitherCase)
{
    EXPECT_EQ(core::NewVersionAnnouncement("Version %S, %s!", "1.3.0.0"), "Version v1.3.0.0, v1.3.0.0!");
    // A replacement is not read again, and a lone '%' stays.
    EXPECT_EQ(core::NewVersionAnnouncement("100% %S", "%S"), "100% v%S");
}

} // namespace
