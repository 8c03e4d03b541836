// AAF: the field readers and writers, the reading of a file with a
// local-mean-time birth, a summer-time birth, unknown fields and a bad row,
// the instants the import stores (the stored wall time read in the stored
// zone must give the file's instant to the second) and the round trip
// export → import.
#include "interchange/aaf.hpp"
#include "interchange/client_export.hpp"
#include "interchange/client_import.hpp"

#include "engine/time.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace sl::interchange {
namespace {

TEST(AafFields, Angles) {
    struct Case {
        const char* text;
        bool latitude;
        std::optional<double> degrees;
    };
    const Case cases[] = {
        {"47n22", true, 47 + 22 / 60.0},
        {"47N22", true, 47 + 22 / 60.0},
        {"33s52", true, -(33 + 52 / 60.0)},
        {"47n22:30", true, 47 + 22.5 / 60.0},
        {"8e33", false, 8 + 33 / 60.0},
        {"73w59", false, -(73 + 59 / 60.0)},
        {" 0e00 ", false, 0.0},
        {"90n00", true, 90.0},
        {"90n01", true, std::nullopt},  // beyond the pole
        {"180w00", false, -180.0},
        {"47n60", true, std::nullopt},  // minutes 0..59
        {"47e22", true, std::nullopt},  // east is no latitude
        {"4722", true, std::nullopt},
        {"", true, std::nullopt},
    };
    for (const auto& c : cases) {
        auto v = c.latitude ? parseAafAngle(c.text, 'n', 's') : parseAafAngle(c.text, 'e', 'w');
        ASSERT_EQ(v.has_value(), c.degrees.has_value()) << c.text;
        if (v) {
            EXPECT_NEAR(*v, *c.degrees, 1e-12) << c.text;
        }
    }
    EXPECT_EQ(formatAafAngle(47 + 22 / 60.0, 'n', 's'), "47n22");
    EXPECT_EQ(formatAafAngle(-(73 + 59.5 / 60.0), 'e', 'w'), "73w59:30");
}

TEST(AafFields, Offsets) {
    struct Case {
        const char* text;
        std::optional<int> seconds;
    };
    const Case cases[] = {
        {"1he00", 3600},    {"1he", 3600},       {"0e21:48", 21 * 60 + 48}, {"5hw00", -5 * 3600},
        {"5hw30", -19800},  {"5h30e", std::nullopt}, {"1", 3600},       {"-5", -18000},
        {"5.5", 19800},     {"16he00", std::nullopt}, {"1hx00", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseAafOffset(c.text), c.seconds) << c.text;
    EXPECT_EQ(formatAafOffset(3600), "1he00");
    EXPECT_EQ(formatAafOffset(-18000), "5hw00");
    EXPECT_EQ(formatAafOffset(29 * 60 + 46), "0he29:46");
    for (int s : {3600, -18000, 1308, 19800, -12600}) EXPECT_EQ(parseAafOffset(formatAafOffset(s)), s) << s;
}

std::string sample() {
    std::ifstream in(SL_INTERCHANGE_SAMPLE);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The instant a stored record charts: its wall time read in its zone, as the
// chart engine reads it.
double storedInstant(const ImportClient& c) { return engine::localToUtc(c.birthDate, c.birthTime, c.timezone); }

TEST(AafImport, SampleFile) {
    const std::string text = sample();
    ASSERT_TRUE(looksLikeAaf(text));
    EXPECT_FALSE(looksLikeAaf("name,birth date\nA,1.1.1990\n"));
    const AafFile file = parseAaf(text);
    ASSERT_EQ(file.records.size(), 4u);
    EXPECT_EQ(file.records[0].comment, "Letter from the family,\ncopied from the parish register");
    EXPECT_EQ(file.records[0].source, "Parish register");
    EXPECT_EQ(file.records[2].time, "");  // "*"
    EXPECT_EQ(file.records[2].sex, "");

    const ImportPlan plan = planAafImport(file);
    ASSERT_EQ(plan.clients.size(), 3u);
    ASSERT_EQ(plan.problems.size(), 1u);
    EXPECT_EQ(plan.problems[0].line, 17);
    EXPECT_NE(plan.problems[0].reason.find("31.2.1990"), std::string::npos);

    // Local mean time 1875: 6:15 at 0h34m12s east is 05:40:48 UT. Zürich kept
    // Bern mean time (+0:29:46) then, so the stored wall time is 06:10:34.
    const ImportClient& klara = plan.clients[0];
    EXPECT_EQ(klara.name, "Klara Hartmann");
    EXPECT_EQ(klara.timezone, "Europe/Zurich");
    EXPECT_EQ(storedInstant(klara), engine::utcFromFields(1875, 4, 3, 5, 40, 48));
    EXPECT_EQ(klara.birthTime, "06:10:34");
    EXPECT_NEAR(*klara.latitude, 47 + 22 / 60.0, 1e-9);
    EXPECT_NEAR(*klara.longitude, 8 + 33 / 60.0, 1e-9);

    // Summer time 1983: 22:40 CEST is 20:40 UT; the wall time is kept.
    const ImportClient& jonas = plan.clients[1];
    EXPECT_EQ(jonas.timezone, "Europe/Berlin");
    EXPECT_EQ(jonas.birthDate, "1983-07-14");
    EXPECT_EQ(jonas.birthTime, "22:40:00");
    EXPECT_EQ(storedInstant(jonas), engine::utcFromFields(1983, 7, 14, 20, 40, 0));
    EXPECT_TRUE(jonas.notes.empty());

    // Unknown time and no #B93: noon in the place's zone, place from the atlas.
    const ImportClient& eva = plan.clients[2];
    EXPECT_EQ(eva.birthTime, "12:00:00");
    EXPECT_EQ(eva.timezone, "Europe/Prague");
    EXPECT_EQ(storedInstant(eva), engine::utcFromFields(1990, 11, 2, 11, 0, 0));
}

TEST(AafImport, RowsThatAreRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"#A93:X,Y,m,1.1.1990,10:00,Nowhereville Qx,D\n", "not in the atlas"},
        {"#A93:X,Y,m,1.1.1990,10:00,Paris,CZ\n", "not in the atlas"},  // no Paris in Czechia
        {"#A93:X,Y,m,1.1.1990,25:00,Paris,F\n", "time"},
        {"#A93:X,Y,m,*,10:00,Paris,F\n", "no birth date"},
        {"#A93:X,Y,m,1.1.1990\n", "fields"},
        {"#A93:X,Y,m,1.1.1990,10:00,Paris,F\n#B93:abc,48n52,2e20,1he00,0\n", "Julian day"},
        {"#A93:X,Y,m,1.1.1990,10:00,Paris,F\n#B93:*,48x52,2e20,1he00,0\n", "latitude"},
    };
    for (const auto& [text, reason] : cases) {
        const ImportPlan plan = planAafImport(parseAaf(text));
        EXPECT_TRUE(plan.clients.empty()) << text;
        ASSERT_EQ(plan.problems.size(), 1u) << text;
        EXPECT_NE(plan.problems[0].reason.find(reason), std::string::npos) << plan.problems[0].reason;
    }
}

TEST(AafExport, RoundTripKeepsInstantsAndCoordinates) {
    const ExportClient clients[] = {
        {"Ada King Lovelace", "1815-12-10", "13:00:00", "London", 51.50853, -0.12574, "Europe/London", "United Kingdom"},
        {"Jonas Berger", "1983-07-14", "22:40:00", "München", 48.13743, 11.57549, "Europe/Berlin", "Germany"},
        {"Rio", "1999-02-01", "23:59:00", "São Paulo", -23.5475, -46.63611, "America/Sao_Paulo", "Brazil"},
        {"Klara Hartmann", "1875-04-03", "06:10:34", "Zürich", 47.36667, 8.55, "Europe/Zurich", "Switzerland"},
    };
    std::string text;
    for (const auto& c : clients) text += writeAafRecord(aafFromClient(c));
    const ImportPlan plan = planAafImport(parseAaf(text));
    ASSERT_TRUE(plan.problems.empty()) << plan.problems[0].reason;
    ASSERT_EQ(plan.clients.size(), std::size(clients));
    for (std::size_t i = 0; i < plan.clients.size(); ++i) {
        const auto& in = clients[i];
        const auto& out = plan.clients[i];
        EXPECT_EQ(out.name, in.name);
        EXPECT_EQ(storedInstant(out), engine::localToUtc(in.birthDate, in.birthTime, in.timezone)) << in.name;
        EXPECT_EQ(out.birthDate, in.birthDate) << in.name;
        EXPECT_EQ(out.birthTime, in.birthTime) << in.name;
        EXPECT_EQ(out.timezone, in.timezone) << in.name;
        EXPECT_LE(std::abs(*out.latitude - *in.latitude) * 60, 1.0 / 60) << in.name;  // within an arc-second
        EXPECT_LE(std::abs(*out.longitude - *in.longitude) * 60, 1.0 / 60) << in.name;
    }
}

TEST(AafExport, FieldsThatCannotCarryCommas) {
    ExportClient c{"Smith, Jr. #1", "2000-01-01", "08:05:00", "Paris, Texas", 33.66094, -95.55551, "America/Chicago",
                   "United States"};
    const std::string text = writeAafRecord(aafFromClient(c));
    EXPECT_EQ(text.substr(0, text.find('\n')), "#A93:1,Smith  Jr.,*,1.1.2000,08:05,Paris  Texas,United States");
    const AafFile back = parseAaf(text);
    ASSERT_EQ(back.records.size(), 1u);
    EXPECT_EQ(back.records[0].place, "Paris  Texas");
}

}  // namespace
}  // namespace sl::interchange
