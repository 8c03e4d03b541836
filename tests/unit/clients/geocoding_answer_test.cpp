// Answers of the birthplace search that would give a wrong chart without a
// word: coordinates off the globe and time zones the system does not know are
// dropped; both sides of each limit are tested.
#include "clients/geocoding.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace sl::store {
namespace {

std::size_t kept(double lat, double lon, std::string_view zone = "") {
    const std::string body = fmt::format(R"({{"results":[{{"name":"P","latitude":{},"longitude":{},"timezone":"{}"}}]}})",
                                         lat, lon, zone);
    auto r = parseSearchAnswer(body);
    EXPECT_TRUE(r) << body;
    return r ? r->size() : 0;
}

TEST(GeocodingAnswer, CoordinatesMustLieOnTheGlobe) {
    struct Case {
        double lat, lon;
        std::size_t kept;
    } cases[] = {
        {90, 180, 1},   {-90, -180, 1},  {0, 0, 1},        {59.91, 10.75, 1},
        {90.0001, 0, 0}, {-90.0001, 0, 0}, {0, 180.0001, 0}, {0, -180.0001, 0},
        {1e300, 0, 0},  {0, -1e300, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(kept(c.lat, c.lon), c.kept) << c.lat << ", " << c.lon;
}

TEST(GeocodingAnswer, ZonesMustBeKnownToTheSystem) {
    struct Case {
        const char* zone;
        bool known;
    } cases[] = {
        {"Europe/Istanbul", true},
        {"America/Argentina/Buenos_Aires", true},
        {"Etc/GMT+3", true},
        {"UTC", true},
        {"Europe/Atlantis", false},
        {"Mars/Olympus_Mons", false},
        {"../../../etc/passwd", false},
        {"Europe/../Europe/Oslo", false},
        {"/etc/passwd", false},
        {"Europe/", false},
        {"Europe//Oslo", false},
        {"Europe", false},  // a folder, not a zone
        {"Europe/Oslo\n", false},
    };
    for (const auto& c : cases) EXPECT_EQ(knownZoneName(c.zone), c.known) << c.zone;
    EXPECT_EQ(kept(59.91, 10.75, "Europe/Oslo"), 1u);
    EXPECT_EQ(kept(59.91, 10.75, "Europe/Atlantis"), 0u);
    EXPECT_EQ(kept(59.91, 10.75, ""), 1u);  // no zone given: kept, as before
}

}  // namespace
}  // namespace sl::store
