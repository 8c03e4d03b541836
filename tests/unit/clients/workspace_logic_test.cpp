// The client list filter, the upcoming-birthday list, the birthplace search
// field's state rules and the tag field.
#include "unit/clients/client_rows.hpp"
#include "clients/birthdays.hpp"
#include "clients/client_card.hpp"
#include "clients/client_form.hpp"
#include "clients/client_list.hpp"
#include "clients/clients_feature.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace sl::workspace;
using sl::store::CalendarDate;
using sl::store::Row;
using sl::store::Rows;
using sl::testing::clientRow;

namespace {

Row person(const char* id, const char* name, const char* place, const char* email, const char* tags,
           const char* status = "active") {
    return clientRow({{"id", id}, {"name", name}, {"birth_place", place}, {"email", email}, {"tags", tags},
                      {"status", status}, {"birth_date", CalendarDate{1990, 1, 1}}});
}

// A client as the reload builds it from its row.
using Clients = std::vector<Client>;
Client record(std::initializer_list<std::pair<std::string, sl::store::Value>> fields) {
    return clientFromRow(clientRow(fields));
}

std::vector<std::string> ids(const Rows& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.text("id"));
    return out;
}

std::int64_t utc(int y, int m, int d, int hour = 0) { return CalendarDate{y, m, d}.utcMillis() + hour * 3'600'000LL; }

}  // namespace

TEST(ClientList, SearchLooksAtNamePlaceEmailAndTagsInLowerCase) {
    Rows clients{person("1", "Ana", "Paris, France", "", ""), person("2", "Bo", "Oslo", "sparrow@x.org", ""),
                 person("3", "Cy", "Rome", "", "Par-tner"), person("4", "Di", "Lima", "", "", "passive")};
    EXPECT_EQ(ids(filterClients(clients, {"par", "all", ""})), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(ids(filterClients(clients, {"PAR", "all", ""})), (std::vector<std::string>{"1", "2", "3"}));
    // Not trimmed: a trailing blank is part of the text.
    EXPECT_EQ(ids(filterClients(clients, {"ana ", "all", ""})), (std::vector<std::string>{}));
    EXPECT_EQ(ids(filterClients(clients, {"", "passive", ""})), (std::vector<std::string>{"4"}));
    EXPECT_EQ(ids(filterClients(clients, {"par", "active", ""})), (std::vector<std::string>{"1", "2", "3"}));
    // Counts are over all clients whatever the filters.
    StatusCounts n = statusCounts(clients);
    EXPECT_EQ(n.all, 4);
    EXPECT_EQ(n.active, 3);
    EXPECT_EQ(n.passive, 1);
}

TEST(ClientList, TagFilterMatchesAWholeTagInAnyCase) {
    Rows clients{person("1", "A", "x", "", "VIP, Family"), person("2", "B", "x", "", "vip"),
                 person("3", "C", "x", "", "VIPs"), person("4", "D", "x", "", "")};
    EXPECT_EQ(ids(filterClients(clients, {"", "all", " vip "})), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(ids(filterClients(clients, {"", "all", "   "})).size(), 4u);
    auto less = [](std::string_view a, std::string_view b) { return a < b; };
    EXPECT_EQ(tagSuggestions(clients, less), (std::vector<std::string>{"Family", "VIP", "VIPs"}));
    EXPECT_EQ(remainingSuggestions({"Family", "VIP", "VIPs"}, {"vip"}), (std::vector<std::string>{"Family", "VIPs"}));
}

TEST(Birthdays, WindowPillsAndOrder) {
    const std::int64_t now = utc(2025, 6, 10, 15);  // afternoon UTC
    Clients clients{
        record({{"id", "in8"}, {"name", "Eight"}, {"birth_date", CalendarDate{1990, 6, 18}}}),
        record({{"id", "today"}, {"name", "Today"}, {"birth_date", CalendarDate{1985, 6, 10}}}),
        record({{"id", "in7"}, {"name", "Seven"}, {"birth_date", CalendarDate{2000, 6, 17}}}),
        record({{"id", "in30"}, {"name", "Thirty"}, {"birth_date", CalendarDate{1970, 7, 10}}}),
        record({{"id", "in31"}, {"name", "ThirtyOne"}, {"birth_date", CalendarDate{1970, 7, 11}}}),
        record({{"id", "past"}, {"name", "Yesterday"}, {"birth_date", CalendarDate{1970, 6, 9}}}),
        record({{"id", "passive"}, {"name", "P"}, {"birth_date", CalendarDate{1990, 6, 10}}, {"status", "passive"}}),
        record({{"id", "nodate"}, {"name", "N"}}),
    };
    auto list = upcomingBirthdays(clients, now);
    std::vector<std::string> got;
    for (const auto& b : list) got.push_back(b.clientId);
    EXPECT_EQ(got, (std::vector<std::string>{"today", "in7", "in8", "in30"}));
    EXPECT_EQ(list[0].daysUntil, 0);
    EXPECT_EQ(list[0].turningAge, 40);
    EXPECT_EQ(list[0].profectionHouse, 40 % 12 + 1);
    EXPECT_EQ(list[0].nextBirthdayIso, "2025-06-10");
    EXPECT_EQ(list[3].nextBirthdayMs, utc(2025, 7, 10));
    EXPECT_EQ(birthdayPill(0).kind, BirthdayPillKind::Today);
    EXPECT_EQ(birthdayPill(0).colour, "#C0573E");
    EXPECT_EQ(birthdayPill(7).colour, "#C99A75");
    EXPECT_EQ(birthdayPill(8).colour, "#8FA398");
}

TEST(Birthdays, LeapDayYearEndAndAComputerWestOfUtc) {
    // 1 March of a common year: a 29 February birthday is today.
    Clients leap{record({{"id", "l"}, {"name", "Leap"}, {"birth_date", CalendarDate{1992, 2, 29}}})};
    auto a = upcomingBirthdays(leap, utc(2025, 3, 1, 9));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].daysUntil, 0);
    EXPECT_EQ(a[0].nextBirthdayIso, "2025-03-01");
    // In a leap year it is 29 February itself.
    auto b = upcomingBirthdays(leap, utc(2024, 2, 20));
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].nextBirthdayIso, "2024-02-29");
    EXPECT_EQ(b[0].daysUntil, 9);

    // Across the year end.
    Clients jan{record({{"id", "j"}, {"name", "Jan"}, {"birth_date", CalendarDate{1980, 1, 5}}})};
    auto c = upcomingBirthdays(jan, utc(2024, 12, 20, 23));
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].nextBirthdayIso, "2025-01-05");
    EXPECT_EQ(c[0].daysUntil, 16);
    EXPECT_EQ(c[0].turningAge, 45);

    // The computer's zone plays no part: same answer under a zone west of UTC.
    const char* old = std::getenv("TZ");
    ::setenv("TZ", "America/Los_Angeles", 1);
    ::tzset();
    auto d = upcomingBirthdays(jan, utc(2024, 12, 20, 23));
    if (old) ::setenv("TZ", old, 1);
    else ::unsetenv("TZ");
    ::tzset();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].nextBirthdayIso, "2025-01-05");
}

TEST(Birthdays, FullProfectionOnlyForClientsWithCoordinates) {
    Clients clients{
        record({{"id", "c"}, {"name", "C"}, {"birth_date", CalendarDate{1990, 6, 12}}, {"latitude", 1.0}, {"longitude", 2.0}}),
        record({{"id", "n"}, {"name", "N"}, {"birth_date", CalendarDate{1990, 6, 12}}}),
    };
    int calls = 0;
    auto list = upcomingBirthdays(clients, utc(2025, 6, 10), [&](const Client&, std::int64_t at) {
        ++calls;
        EXPECT_EQ(at, utc(2025, 6, 12));
        return std::optional<FullProfection>(FullProfection{12, 11, "Jupiter"});
    });
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].profection);
    EXPECT_FALSE(list[1].profection);
}

TEST(PlaceSearchField, ShortTextsPicksAndStaleAnswers) {
    PlaceSearch f;
    EXPECT_EQ(placeTextChanged(f, "P"), std::nullopt);  // one letter: no request, no hint
    EXPECT_FALSE(showPickHint(f));
    auto first = placeTextChanged(f, "Pa");
    ASSERT_TRUE(first);
    EXPECT_TRUE(showPickHint(f));
    auto second = placeTextChanged(f, "Par");
    ASSERT_TRUE(second);
    // The answer for "Pa" arrives late: ignored.
    sl::store::PlaceResult paris{"Paris", "Île-de-France", "France", "FR", 48.85, 2.35, "Europe/Paris", 2138551};
    EXPECT_FALSE(placeAnswered(f, *first, {paris}));
    EXPECT_FALSE(f.listOpen);
    EXPECT_TRUE(placeAnswered(f, *second, {paris}));
    EXPECT_TRUE(f.listOpen);

    ASSERT_TRUE(pickPlace(f, 0));
    EXPECT_EQ(f.text, "Paris, Île-de-France, France");
    ASSERT_TRUE(f.resolved);
    EXPECT_EQ(f.resolved->timezone, "Europe/Paris");
    EXPECT_TRUE(f.picked);
    EXPECT_FALSE(f.listOpen);
    EXPECT_TRUE(f.results.empty());
    EXPECT_FALSE(showPickHint(f));

    // Typing after a pick drops the resolved place.
    placeTextChanged(f, "Paris, Île-de-France, Franc");
    EXPECT_FALSE(f.resolved);
    EXPECT_FALSE(f.picked);
    EXPECT_FALSE(pickPlace(f, 3));  // nothing held
}

// The field's own report (typing, focus) searches for its text unless a
// search already ran for exactly that text, even when another request of the
// form carried the text in first (Tab pressed within the typing delay).
TEST(PlaceSearchField, TheFieldsReportSearchesForTextOthersCarriedIn) {
    PlaceSearch f;
    placeTextChanged(f, "Paris");  // the form's request, sent as the field was left
    const auto started = placeSearchFor(f, "Paris");
    ASSERT_TRUE(started) << "the delayed report of the same text searches";
    sl::store::PlaceResult paris;
    paris.name = "Paris";
    ASSERT_TRUE(placeAnswered(f, *started, {paris}));
    closePlaceList(f);
    EXPECT_EQ(placeSearchFor(f, "Paris"), std::nullopt) << "focus again: no second search";
    EXPECT_TRUE(f.listOpen) << "the held list reopens";
    EXPECT_TRUE(placeSearchFor(f, "Pari")) << "edited text searches";
    EXPECT_EQ(placeSearchFor(f, "P"), std::nullopt);  // too short
    EXPECT_EQ(placeSearchFor(f, "P"), std::nullopt);  // and again

    // Focus on a picked or a stored place asks nothing.
    EXPECT_TRUE(placeSearchFor(f, "Paris"));
    f.results = {paris};
    ASSERT_TRUE(pickPlace(f, 0));
    EXPECT_EQ(placeSearchFor(f, "Paris"), std::nullopt);
    PlaceSearch stored = placeFieldFor("Lyon, France", std::nullopt);
    EXPECT_EQ(placeSearchFor(stored, "Lyon, France"), std::nullopt);
}

TEST(TagField, AddsTrimmedRefusesDuplicatesAndRemoves) {
    std::vector<std::string> tags;
    EXPECT_EQ(addTag(tags, " VIP "), TagAddResult::Added);
    EXPECT_EQ(addTag(tags, "vip "), TagAddResult::Duplicate);
    EXPECT_EQ(addTag(tags, "   "), TagAddResult::Empty);
    EXPECT_EQ(addTag(tags, "Family"), TagAddResult::Added);
    EXPECT_EQ(tags, (std::vector<std::string>{"VIP", "Family"}));
    removeTag(tags, 5);
    removeTag(tags, 1);
    EXPECT_EQ(tags, (std::vector<std::string>{"VIP"}));
}

TEST(ClientFormState, EditKeepsTheStoredPlaceUnlessRetypedOrPicked) {
    Row row = clientRow({{"id", "c"}, {"name", "Jane"}, {"birth_date", CalendarDate{1988, 3, 21}},
                         {"birth_time", "14:30:00"}, {"birth_place", "Paris, France"}, {"latitude", 48.85},
                         {"longitude", 2.35}, {"timezone", "Europe/Paris"}, {"country", "France"}});
    ClientFormState f = editFormFor(row);
    f.values.phone = "+33 1";
    f.tagText = " new ";
    auto v = formToSave(f);
    EXPECT_EQ(v.birthPlace, "Paris, France");
    ASSERT_TRUE(v.place);
    EXPECT_FALSE(v.placePicked);  // rule (c): the stored values stay
    EXPECT_EQ(v.tags, (std::vector<std::string>{"new"}));  // pending text is added on save
}

TEST(ClientCard, BirthDataLineAndChartsMenu) {
    Row row = clientRow({{"name", "Jane Doe"}, {"birth_time", "14:30:00"}, {"birth_place", "Paris, France"}});
    // The line of the worked example: Jane Doe - March 21, 1988, 14:30:00, Paris, France
    EXPECT_EQ(birthDataLine(row, "March 21, 1988"), "Jane Doe - March 21, 1988, 14:30:00, Paris, France");
    const auto& entries = chartMenuEntries();
    EXPECT_EQ(entries.front().labelKey, "drawChart");
    EXPECT_EQ(entries[6].runs, "partner:synastry");
    EXPECT_EQ(entries.back().runs, "relocation");
}

TEST(WhatsApp, DigitsMessageAndLink) {
    EXPECT_EQ(whatsAppDigits("+1 (555) 010-2030"), "15550102030");
    EXPECT_EQ(whatsAppDigits("n/a"), "");
    EXPECT_EQ(whatsAppMessage("Ana", "Solar Return", "  ", false),
              "Hi Ana, an important cycle is approaching in your chart: Solar Return. Shall we schedule a session to "
              "navigate this transit together? — Your Astrologer");
    EXPECT_EQ(whatsappLink("15550102030", "Hi Ana & co?"), "https://wa.me/15550102030?text=Hi%20Ana%20%26%20co%3F");
}
