#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <map>
#include <string>
#include <vector>

#include "app/chart_command.hpp"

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
    const int code = sl::app::runChartCommand(static_cast<int>(argv.size()), argv.data());
    return {code, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
}

TEST(ChartCommand, PrintsTheChart) {
    const CommandRun r = run({"--date", "1990-06-01", "--time", "12:00", "--tz", "Europe/Istanbul", "--lat", "41.0082", "--lon",
                       "28.9784", "--houses", "koch"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["birthUtc"], "1990-06-01T09:00:00.000Z");
    EXPECT_EQ(j["houseSystem"], "koch");
    EXPECT_EQ(j["cusps"].size(), 12u);
    ASSERT_EQ(j["planets"].size(), 10u);
    EXPECT_EQ(j["planets"][0]["key"], "Sun");
    EXPECT_EQ(j["planets"][0]["sign"], 2);  // Sun in Gemini on 1 June
    EXPECT_TRUE(j["angles"].contains("ascendant"));
    EXPECT_EQ(j["extras"][0]["key"], "fortune");
    EXPECT_TRUE(j["aspects"].is_array());
    EXPECT_TRUE(j["patterns"].is_array());
    for (std::size_t i = 1; i < j["aspects"].size(); ++i)
        EXPECT_LE(j["aspects"][i - 1]["orb"].get<double>(), j["aspects"][i]["orb"].get<double>());
    // Positions as degrees and arc-minutes. Reference: swetest -b1.6.1990
    // -ut9:00 -p01 -fPZ: Sun 10 ge 37'12.67", Moon 22 vi 34'1.08".
    EXPECT_EQ(j["planets"][0]["position"], "10\u00B037\u2032 Gemini");
    EXPECT_EQ(j["planets"][1]["position"], "22\u00B034\u2032 Virgo");
    // Vertex, East Point and the true node beside the mean one. Reference:
    // swetest -b1.6.1990 -ut9:00 -house28.9784,41.0082,K -fPl (Vertex
    // 295.2935473, equat. Asc. 141.1818027) and -pt (true Node 309.2486779).
    std::map<std::string, double> extra;
    for (const auto& e : j["extras"]) extra[e["key"].get<std::string>()] = e["longitude"].get<double>();
    EXPECT_NEAR(extra.at("vertex"), 295.2935473, 1.0 / 3600);
    EXPECT_NEAR(extra.at("antiVertex"), 115.2935473, 1.0 / 3600);
    EXPECT_NEAR(extra.at("eastPoint"), 141.1818027, 1.0 / 3600);
    EXPECT_NEAR(extra.at("trueNode"), 309.2486779, 1.0 / 3600);
    EXPECT_TRUE(extra.contains("northNode"));
    for (const auto& a : j["aspects"]) {
        const double orb = a["orb"].get<double>();
        const std::string want = std::to_string(int(orb)) + "\u00B0" + (int(orb * 60) % 60 < 10 ? "0" : "") +
                                 std::to_string(int(orb * 60) % 60) + "\u2032";
        EXPECT_EQ(a["orbText"], want) << orb;
    }
}

// A birth time given to the second is charted to the second.
TEST(ChartCommand, KeepsTheSecondsOfTheBirthTime) {
    const CommandRun r = run({"--date", "1990-06-01", "--time", "12:00:45", "--tz", "Europe/Istanbul"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["birthUtc"], "1990-06-01T09:00:45.000Z");
}

TEST(ChartCommand, AcceptsItsOwnNameFirst) {
    const CommandRun r = run({"chart", "--date", "2000-01-01", "--time", "00:00", "--tz", "UTC"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["birthUtc"], "2000-01-01T00:00:00.000Z");
}

TEST(ChartCommand, WithoutPlaceHasNoHouses) {
    const CommandRun r = run({"--date", "1990-06-01", "--time", "12:00"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_TRUE(j["cusps"].is_null());
    EXPECT_TRUE(j["angles"].is_null());
    EXPECT_EQ(j["birthUtc"], "1990-06-01T12:00:00.000Z");
    bool trueNode = false;
    for (const auto& e : j["extras"]) {
        for (const char* placedOnly : {"fortune", "vertex", "antiVertex", "eastPoint"}) EXPECT_NE(e["key"], placedOnly);
        trueNode = trueNode || e["key"] == "trueNode";
    }
    EXPECT_TRUE(trueNode);
}

TEST(ChartCommand, RejectsBadInput) {
    const std::vector<std::vector<std::string>> bad{
        {"--date", "1990-13-01", "--time", "12:00"},
        {"--date", "01/06/1990", "--time", "12:00"},
        {"--date", "1990-06-01", "--time", "25:00"},
        {"--date", "1990-06-01", "--time", "12:00", "--houses", "campanus"},
        {"--date", "1990-06-01", "--time", "12:00", "--lat", "91", "--lon", "0"},
        {"--date", "1990-06-01", "--time", "12:00", "--lat", "abc", "--lon", "0"},
        {"--date", "1990-06-01", "--time", "12:00", "--lat", "10"},
        {"--date", "1990-06-01", "--time", "12:00", "--tz", "Nowhere/Special"},
        {"--time", "12:00"},
        {"--date"},
        {"--frobnicate", "1"},
        {"--date", "1990-06-01", "--time", "12:00", "--time-window", "30"},  // needs a place
        {"--date", "1990-06-01", "--time", "12:00", "--lat", "10", "--lon", "0", "--time-window", "0"},
        {"--date", "1990-06-01", "--time", "12:00", "--lat", "10", "--lon", "0", "--time-window", "721"},
        {"--date", "1990-06-01", "--time", "12:00", "--lat", "10", "--lon", "0", "--time-window", "7.5"},
    };
    for (const auto& args : bad) {
        const CommandRun r = run(args);
        EXPECT_EQ(r.code, 2) << args[0];
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find("starledger chart: "), std::string::npos) << r.err;
    }
    EXPECT_EQ(run({"--help"}).code, 0);
}

TEST(ChartCommand, ZoneSaysHowTheInstantWasDerived) {
    // New York 2021-11-07 01:30 happened twice (EDT, then EST): flagged.
    auto r = run({"--date", "2021-11-07", "--time", "01:30", "--tz", "America/New_York"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto z = nlohmann::json::parse(r.out)["zone"];
    EXPECT_EQ(z["name"], "America/New_York");
    EXPECT_EQ(z["offsetSeconds"], -4 * 3600);
    EXPECT_EQ(z["isDst"], true);
    EXPECT_EQ(z["abbreviation"], "EDT");
    EXPECT_EQ(z["clockChange"], "overlap");
    EXPECT_FALSE(z["tzdataVersion"].get<std::string>().empty());
    // Amsterdam 1930: local mean time, +00:19:32, no clock change.
    r = run({"--date", "1930-01-10", "--time", "12:00", "--tz", "Europe/Amsterdam"});
    z = nlohmann::json::parse(r.out)["zone"];
    EXPECT_EQ(z["offsetSeconds"], 1172);
    EXPECT_TRUE(z["clockChange"].is_null());
    EXPECT_FALSE(nlohmann::json::parse(r.out).contains("sensitivity"));
}

TEST(ChartCommand, TimeWindowListsChangesWithLocalAndUtcTimes) {
    const auto r = run({"--date", "1990-06-15", "--time", "12:00", "--tz", "Europe/London", "--lat", "51.5074",
                        "--lon", "-0.1278", "--time-window", "120"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto s = nlohmann::json::parse(r.out)["sensitivity"];
    ASSERT_TRUE(s.is_array());
    ASSERT_FALSE(s.empty());  // the Ascendant changes sign within two hours
    bool asc = false;
    for (const auto& c : s) {
        asc |= c["what"] == "ascendant-sign";
        // London was on BST (+01:00): local = UTC + 1 h.
        const std::string local = c["local"], utc = c["utc"];
        EXPECT_EQ(local.substr(0, 10), utc.substr(0, 10));
        EXPECT_EQ(std::stoi(local.substr(11, 2)), std::stoi(utc.substr(11, 2)) + 1);
        EXPECT_EQ(local.substr(14, 2), utc.substr(14, 2));
    }
    EXPECT_TRUE(asc);
}

}  // namespace
