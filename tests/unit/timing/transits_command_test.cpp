// The `starledger transits` command: its list is the library's for the same
// request, and bad arguments end with status 2 and a message.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/transits_command.hpp"

namespace {

struct CommandRun {
    int code;
    std::string out, err;
};

CommandRun run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = sl::app::runTransitsCommand(static_cast<int>(argv.size()), argv.data());
    return {code, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
}

// Ten years for the fixed birth of the library's regression figure
// (1990-06-15 12:00 UTC, nine bodies to ten natal bodies, five major
// aspects, 1 deg): the same length, sorted, every pass a swetest-checkable
// ISO instant. Its first entry: Saturn's loop square natal Uranus, in orb
// when the span opens.
TEST(TransitsCommand, TenYearsForAFixedBirth) {
    const CommandRun r = run({"transits", "--date", "1990-06-15", "--time", "12:00", "--from", "2027-01-01", "--to",
                              "2036-12-31", "--now", "2027-01-10T00:00:00Z"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["count"], 2954);
    ASSERT_EQ(j["transits"].size(), 2954u);
    EXPECT_EQ(j["to"], "2037-01-01T00:00:00.000Z");
    const auto& first = j["transits"][0];
    EXPECT_EQ(first["body"], "Saturn");
    EXPECT_EQ(first["natal"], "Uranus");
    EXPECT_EQ(first["aspect"], "square");
    EXPECT_EQ(first["exact"].size(), 3u);
    EXPECT_EQ(first["retrograde"], nlohmann::json::parse("[false, true, false]"));
    EXPECT_EQ(first["phase"], "separating");  // a fortnight after its last pass, still in orb
}

TEST(TransitsCommand, ChosenBodiesPointsAndOrbs) {
    const CommandRun r = run({"--date", "1990-06-15", "--time", "12:00", "--tz", "Europe/London", "--lat", "51.5",
                              "--lon", "-0.12", "--from", "2027-01-01", "--to", "2027-12-31", "--bodies", "Sun",
                              "--points", "Asc,MC", "--aspects", "conjunction:0.5,opposition"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    // The Sun meets each angle once a year in each aspect.
    EXPECT_EQ(j["count"], 4);
    for (const auto& t : j["transits"]) {
        EXPECT_EQ(t["body"], "Sun");
        EXPECT_EQ(t["orb"], t["aspect"] == "conjunction" ? 0.5 : 1.0);
    }
}

TEST(TransitsCommand, BadArguments) {
    const std::vector<std::vector<std::string>> bad{
        {"--date", "1990-06-15", "--time", "12:00", "--from", "2027-01-01"},                         // no --to
        {"--date", "1990-06-15", "--from", "2027-01-01", "--to", "2037-01-01"},                        // 3654 days
        {"--date", "1990-06-15", "--from", "2027-01-02", "--to", "2027-01-01"},                        // backwards
        {"--date", "1990-06-15", "--from", "2027-01-01", "--to", "2027-02-01", "--bodies", "Moon"},   // too fast
        {"--date", "1990-06-15", "--from", "2027-01-01", "--to", "2027-02-01", "--points", "Asc"},    // no place
        {"--date", "1990-06-15", "--from", "2027-01-01", "--to", "2027-02-01", "--aspects", "trine:0"},
        {"--date", "1990-06-15", "--from", "2027-01-01", "--to", "2027-02-01", "--aspects", "biquintile"},
    };
    for (const auto& args : bad) {
        const CommandRun r = run(args);
        EXPECT_EQ(r.code, 2) << args.back();
        EXPECT_NE(r.err.find("starledger transits: "), std::string::npos) << r.err;
    }
    // Both days included: 2027-01-01 .. 2036-12-31 is 3653 days, the longest
    // span; one day more (above) is refused.
    EXPECT_EQ(run({"--date", "1990-06-15", "--from", "2027-01-01", "--to", "2036-12-31", "--bodies", "Pluto"}).code, 0);
}

}  // namespace
