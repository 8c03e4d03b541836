// Reading and checking backup files: accepted forms, defaults, and every
// kind of refusal with its place (list, record, member).
#include "backup/backup_messages.hpp"
#include "backup/backup_reader.hpp"
#include "backup/record_checks.hpp"
#include "i18n/texts.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace sl::backup {
namespace {

using json = nlohmann::ordered_json;
using Kind = ImportProblem::Kind;
using Reason = ImportProblem::Reason;
using Expected = ImportProblem::Expected;

constexpr const char* kC1 = "0d6f6a55-5d7e-4d65-9d43-3c1f6b0c2a11";
constexpr const char* kC2 = "1e7a7b66-6e8f-4e76-8e54-4d2a7c1d3b22";
constexpr const char* kS1 = "2f8b8c77-7f90-4f87-9f65-5e3b8d2e4c33";
constexpr const char* kS2 = "3a9c9d88-8a01-4a98-8a76-6f4c9e3f5d44";
constexpr const char* kP1 = "4bad0e99-9b12-4ba9-9b87-7a5d0f4a6e55";
constexpr const char* kA1 = "5cbe1faa-ac23-4cba-8c98-8b6e1a5b7f66";
constexpr const char* kA2 = "6dcf2abb-bd34-4dcb-9da9-9c7f2b6c8a77";

// A file as the export writes it: every member of every table.
json sampleFile() {
    json client = {{"id", kC1},
                   {"name", "Ada Lovelace"},
                   {"birth_date", "1988-03-21T00:00:00.000Z"},
                   {"birth_time", "14:20:00"},
                   {"birth_place", "London, United Kingdom"},
                   {"email", "ada@example.com"},
                   {"phone", nullptr},
                   {"referral_source", "Instagram"},
                   {"status", "active"},
                   {"created_at", "2026-01-02T03:04:05.678Z"},
                   {"latitude", 51.5074},
                   {"longitude", -0.1278},
                   {"timezone", "Europe/London"},
                   {"country", "United Kingdom"},
                   {"tags", "VIP, Career"}};
    json client2 = client;
    client2["id"] = kC2;
    client2["name"] = "Grace Hopper";
    json session = {{"id", kS1},
                    {"client_id", kC1},
                    {"session_date", "2026-04-28T00:00:00.000Z"},
                    {"topic", "Saturn Square"},
                    {"notes", "Line one\nline two"},
                    {"next_session_focus", nullptr},
                    {"fee", 160},
                    {"currency", "$"},
                    {"created_at", "2026-04-28T10:00:00.000Z"},
                    {"summary", "S"},
                    {"suggestions", nullptr},
                    {"comments", nullptr},
                    {"session_time", "15:30"},
                    {"package_id", kP1},
                    {"appt_status", "confirmed"}};
    json session2 = session;
    session2["id"] = kS2;
    session2["client_id"] = kC2;
    json alert = {{"id", kA1},
                  {"client_id", kC1},
                  {"transit_name", "Saturn Return"},
                  {"target_date", "2047-01-10T00:00:00.000Z"},
                  {"dismissed", false},
                  {"status", "contacted"},
                  {"contacted_at", "2026-05-01T09:30:00.000Z"},
                  {"snooze_until", nullptr}};
    json alert2 = alert;
    alert2["id"] = kA2;
    alert2["transit_name"] = "Jupiter Return";
    json package = {{"id", kP1},
                    {"client_id", kC1},
                    {"name", "Three sessions"},
                    {"total_sessions", 3},
                    {"price", 400},
                    {"currency", "€"},
                    {"purchased_at", "2026-01-05T00:00:00.000Z"},
                    {"created_at", "2026-01-05T11:00:00.000Z"}};
    return {{"exportedAt", "2026-05-01T09:30:00.000Z"},
            {"version", "1.1"},
            {"clients", {client, client2}},
            {"sessions", {session, session2}},
            {"alerts", {alert, alert2}},
            {"packages", {package}}};
}

std::optional<ImportProblem> read(const std::string& bytes, BackupContents& out, ImportLimits limits = {}) {
    return readBackup(bytes, out, limits);
}

BackupContents readOk(const json& file) {
    BackupContents out;
    auto problem = read(file.dump(2), out);
    EXPECT_FALSE(problem) << "refused: " << describeProblem(*problem, i18n::textsFor("en"));
    return out;
}

ImportProblem readBad(const std::string& bytes, ImportLimits limits = {}) {
    BackupContents out;
    auto problem = read(bytes, out, limits);
    EXPECT_TRUE(problem) << "accepted: " << bytes.substr(0, 200);
    return problem.value_or(ImportProblem{});
}

TEST(BackupReader, ReadsEveryMemberOfAnExportedFile) {
    BackupContents c = readOk(sampleFile());
    ASSERT_EQ(c.clients.size(), 2u);
    ASSERT_EQ(c.sessions.size(), 2u);
    ASSERT_EQ(c.packages.size(), 1u);
    ASSERT_EQ(c.alerts.size(), 2u);
    EXPECT_TRUE(c.hasAlerts);
    const auto& cl = c.clients[0];
    EXPECT_EQ(cl.id, kC1);
    EXPECT_EQ(cl.birth_date, "1988-03-21");
    EXPECT_EQ(cl.birth_time, "14:20:00");
    EXPECT_EQ(cl.phone, std::nullopt);
    EXPECT_EQ(cl.status, "active");
    EXPECT_TRUE(cl.created_at.present);
    EXPECT_EQ(cl.created_at.value, "2026-01-02T03:04:05.678000+00:00");
    EXPECT_EQ(cl.latitude, 51.5074);
    EXPECT_EQ(cl.timezone, "Europe/London");
    const auto& s = c.sessions[0];
    EXPECT_EQ(s.session_date, "2026-04-28");
    EXPECT_EQ(s.notes, "Line one\nline two");
    EXPECT_EQ(s.fee, 160);
    EXPECT_EQ(s.summary, "S");
    EXPECT_EQ(s.session_time, "15:30");
    EXPECT_EQ(s.package_id, kP1);
    EXPECT_EQ(s.appt_status, "confirmed");
    EXPECT_EQ(c.packages[0].currency, "€");
    EXPECT_EQ(c.packages[0].purchased_at, "2026-01-05");
    EXPECT_EQ(c.alerts[0].status, "contacted");
    EXPECT_EQ(c.alerts[0].contacted_at, "2026-05-01T09:30:00.000000+00:00");
    EXPECT_EQ(c.alerts[0].dismissed, false);
}

TEST(BackupReader, FeeZeroStaysZeroAndAMissingOrNullFeeIs120) {
    json f = sampleFile();
    f["sessions"][0]["fee"] = 0;
    f["sessions"][1].erase("fee");
    EXPECT_EQ(readOk(f).sessions[0].fee, 0);
    EXPECT_EQ(readOk(f).sessions[1].fee, 120);
    f["sessions"][1]["fee"] = nullptr;
    EXPECT_EQ(readOk(f).sessions[1].fee, 120);
    f["sessions"][1]["fee"] = 120.0;  // a whole number written with a point
    EXPECT_EQ(readOk(f).sessions[1].fee, 120);
}

TEST(BackupReader, DefaultsOfAbsentMembers) {
    json f = sampleFile();
    for (const char* k : {"status", "created_at", "latitude", "longitude", "timezone", "country", "tags", "email"})
        f["clients"][0].erase(k);
    for (const char* k : {"currency", "package_id", "appt_status", "session_time", "summary"}) f["sessions"][0].erase(k);
    f["packages"][0].erase("price");
    f["packages"][0].erase("currency");
    f["alerts"][0].erase("status");
    f["alerts"][0].erase("dismissed");
    f["sessions"][1]["currency"] = "";
    f["clients"][1]["status"] = nullptr;
    f["clients"][1]["created_at"] = nullptr;
    BackupContents c = readOk(f);
    EXPECT_EQ(c.clients[0].status, "active");
    EXPECT_FALSE(c.clients[0].created_at.present);
    EXPECT_EQ(c.clients[0].latitude, std::nullopt);
    EXPECT_EQ(c.clients[0].tags, std::nullopt);
    EXPECT_EQ(c.clients[1].status, std::nullopt);  // an explicit null stays null
    EXPECT_TRUE(c.clients[1].created_at.present);
    EXPECT_EQ(c.clients[1].created_at.value, std::nullopt);
    EXPECT_EQ(c.sessions[0].currency, "$");
    EXPECT_EQ(c.sessions[1].currency, "$");
    EXPECT_EQ(c.sessions[0].package_id, std::nullopt);
    EXPECT_EQ(c.sessions[0].appt_status, std::nullopt);
    EXPECT_EQ(c.packages[0].price, 0);
    EXPECT_EQ(c.packages[0].currency, "$");
    EXPECT_EQ(c.alerts[0].status, "pending");
    EXPECT_EQ(c.alerts[0].dismissed, false);
}

TEST(BackupReader, PackagesAndAlertsMayBeMissingOrNull) {
    json f = sampleFile();
    f.erase("packages");
    f.erase("alerts");
    f["sessions"][0]["package_id"] = kP1;  // names a package the file lacks: kept
    BackupContents c = readOk(f);
    EXPECT_TRUE(c.packages.empty());
    EXPECT_FALSE(c.hasAlerts);
    EXPECT_EQ(c.sessions[0].package_id, kP1);
    f["packages"] = nullptr;
    f["alerts"] = nullptr;
    EXPECT_FALSE(readOk(f).hasAlerts);
    f["alerts"] = json::array();
    EXPECT_TRUE(readOk(f).hasAlerts);  // an empty list restores no alerts
}

TEST(BackupReader, EmptyListsAreAValidBackup) {
    BackupContents c = readOk(json{{"clients", json::array()}, {"sessions", json::array()}});
    EXPECT_TRUE(c.clients.empty());
    EXPECT_TRUE(c.sessions.empty());
}

TEST(BackupReader, UnknownMembersAreSkippedAtAnyLevel) {
    json f = sampleFile();
    f["settings"] = {{"deep", {{"deeper", json::array({1, 2, {{"x", nullptr}}})}}}};
    f["clients"][0]["future_member"] = {{"a", json::array({1, 2})}};
    f["sessions"][0]["extra"] = json::array();
    EXPECT_EQ(readOk(f).clients.size(), 2u);
}

TEST(BackupReader, IdsAreReadInAnyCaseAndStoredLowerCase) {
    json f = sampleFile();
    f["clients"][0]["id"] = "0D6F6A55-5D7E-4D65-9D43-3C1F6B0C2A11";
    EXPECT_EQ(readOk(f).clients[0].id, kC1);  // sessions still find their client
}

TEST(BackupReader, DateTimesInTheFormsTheyCome) {
    struct Case {
        const char* text;
        const char* stored;
    };
    const Case cases[] = {
        {"2026-01-02T03:04:05.678Z", "2026-01-02T03:04:05.678000+00:00"},
        {"2026-01-02T03:04:05.123456789Z", "2026-01-02T03:04:05.123456+00:00"},
        {"2026-01-02 03:04:05", "2026-01-02T03:04:05.000000"},  // no zone: local already
        {"2026-01-02T03:04+03:00", "2026-01-02T03:04:00.000000+03:00"},
        {"2026-01-02T03:04:05-0530", "2026-01-02T03:04:05.000000-05:30"},
        {"2026-01-02", "2026-01-02T00:00:00.000000"},
    };
    for (const auto& c : cases) {
        json f = sampleFile();
        f["sessions"][0]["created_at"] = c.text;
        EXPECT_EQ(readOk(f).sessions[0].created_at.value, c.stored) << c.text;
    }
}

// One change to the sample file, and the refusal it must give.
struct BadCase {
    const char* name;
    std::function<void(json&)> change;
    Kind kind;
    const char* list = "";
    std::size_t index = 0;
    const char* member = "";
    std::optional<Reason> reason = std::nullopt;
};

class BackupReaderRefuses : public ::testing::TestWithParam<BadCase> {};

TEST_P(BackupReaderRefuses, NamesTheRecordAndMember) {
    const BadCase& c = GetParam();
    json f = sampleFile();
    c.change(f);
    ImportProblem p = readBad(f.dump(2));
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.list, c.list);
    EXPECT_EQ(p.index, c.index);
    EXPECT_EQ(p.member, c.member);
    if (c.reason) {
        EXPECT_EQ(p.reason, *c.reason);
    }
    // Every refusal reads as a sentence: no bare key, no unfilled placeholder.
    const std::string text = describeProblem(p, i18n::textsFor("en"));
    EXPECT_NE(text.rfind("backup", 0), 0u) << text;
    EXPECT_EQ(text.find('{'), std::string::npos) << text;
}

const BadCase kBadCases[] = {
    {"NoClients", [](json& f) { f.erase("clients"); }, Kind::NotBackup},
    {"NullSessions", [](json& f) { f["sessions"] = nullptr; }, Kind::NotBackup},
    {"SessionsAsText", [](json& f) { f["sessions"] = "none"; }, Kind::NotBackup},
    {"PackagesAsObject", [](json& f) { f["packages"] = json::object(); }, Kind::NotAList, "packages"},
    {"ClientNotAnObject", [](json& f) { f["clients"][1] = 7; }, Kind::NotAnObject, "clients", 2},
    {"ClientAsList", [](json& f) { f["clients"][1] = json::array(); }, Kind::NotAnObject, "clients", 2},
    {"MissingName", [](json& f) { f["clients"][1].erase("name"); }, Kind::MissingMember, "clients", 2, "name"},
    {"NullBirthDate", [](json& f) { f["clients"][0]["birth_date"] = nullptr; }, Kind::MissingMember, "clients", 1,
     "birth_date"},
    {"NameAsNumber", [](json& f) { f["clients"][0]["name"] = 42; }, Kind::WrongType, "clients", 1, "name"},
    {"FeeAsText", [](json& f) { f["sessions"][1]["fee"] = "120"; }, Kind::WrongType, "sessions", 2, "fee"},
    {"FeeWithCents", [](json& f) { f["sessions"][1]["fee"] = 120.5; }, Kind::WrongType, "sessions", 2, "fee"},
    {"FeeAsObject", [](json& f) { f["sessions"][0]["fee"] = {{"amount", 1}}; }, Kind::WrongType, "sessions", 1,
     "fee"},
    {"DismissedAsText", [](json& f) { f["alerts"][0]["dismissed"] = "no"; }, Kind::WrongType, "alerts", 1,
     "dismissed"},
    {"LatitudeAsText", [](json& f) { f["clients"][0]["latitude"] = "51.5"; }, Kind::WrongType, "clients", 1,
     "latitude"},
    {"FeeBeyondInteger", [](json& f) { f["sessions"][0]["fee"] = 2147483648LL; }, Kind::BadValue, "sessions", 1,
     "fee", Reason::OutOfRange},
    {"FeeBelowInteger", [](json& f) { f["sessions"][0]["fee"] = -2147483649LL; }, Kind::BadValue, "sessions", 1,
     "fee", Reason::OutOfRange},
    {"February30", [](json& f) { f["sessions"][1]["session_date"] = "2026-02-30"; }, Kind::BadValue, "sessions", 2,
     "session_date", Reason::NotADate},
    {"February29InCommonYear", [](json& f) { f["clients"][0]["birth_date"] = "2023-02-29"; }, Kind::BadValue,
     "clients", 1, "birth_date", Reason::NotADate},
    {"February29In1900", [](json& f) { f["clients"][0]["birth_date"] = "1900-02-29"; }, Kind::BadValue, "clients", 1,
     "birth_date", Reason::NotADate},
    {"Month13", [](json& f) { f["packages"][0]["purchased_at"] = "2026-13-01"; }, Kind::BadValue, "packages", 1,
     "purchased_at", Reason::NotADate},
    {"DateWords", [](json& f) { f["alerts"][0]["target_date"] = "next spring"; }, Kind::BadValue, "alerts", 1,
     "target_date", Reason::NotADate},
    {"Hour24", [](json& f) { f["clients"][0]["birth_time"] = "24:00"; }, Kind::BadValue, "clients", 1, "birth_time",
     Reason::NotATime},
    {"Minute60", [](json& f) { f["sessions"][0]["session_time"] = "10:60"; }, Kind::BadValue, "sessions", 1,
     "session_time", Reason::NotATime},
    {"StampWithBadZone", [](json& f) { f["sessions"][0]["created_at"] = "2026-01-02T03:04:05+16:00"; },
     Kind::BadValue, "sessions", 1, "created_at", Reason::NotADateTime},
    {"IdNotUuid", [](json& f) { f["sessions"][0]["id"] = "42"; }, Kind::BadValue, "sessions", 1, "id",
     Reason::NotAnId},
    {"PackageIdNotUuid", [](json& f) { f["sessions"][0]["package_id"] = "pkg-1"; }, Kind::BadValue, "sessions", 1,
     "package_id", Reason::NotAnId},
    {"UnknownClientStatus", [](json& f) { f["clients"][1]["status"] = "archived"; }, Kind::BadValue, "clients", 2,
     "status", Reason::UnknownStatus},
    {"StatusInCapitals", [](json& f) { f["clients"][1]["status"] = "Active"; }, Kind::BadValue, "clients", 2,
     "status", Reason::UnknownStatus},
    {"UnknownApptStatus", [](json& f) { f["sessions"][0]["appt_status"] = "cancelled"; }, Kind::BadValue, "sessions",
     1, "appt_status", Reason::UnknownApptStatus},
    {"UnknownAlertStatus", [](json& f) { f["alerts"][1]["status"] = "done"; }, Kind::BadValue, "alerts", 2, "status",
     Reason::UnknownAlertStatus},
    {"LatitudeBeyondPole", [](json& f) { f["clients"][0]["latitude"] = 90.0001; }, Kind::BadValue, "clients", 1,
     "latitude", Reason::OutOfRange},
    {"LongitudeBeyond180", [](json& f) { f["clients"][0]["longitude"] = -180.5; }, Kind::BadValue, "clients", 1,
     "longitude", Reason::OutOfRange},
    {"CurrencyOf11", [](json& f) { f["sessions"][0]["currency"] = "ABCDEFGHIJK"; }, Kind::BadValue, "sessions", 1,
     "currency", Reason::TooLong},
    {"NulInNotes", [](json& f) { f["sessions"][1]["notes"] = std::string("a\0b", 3); }, Kind::BadValue, "sessions", 2,
     "notes", Reason::NulCharacter},
    {"DuplicateClientId", [](json& f) { f["clients"][1]["id"] = kC1; }, Kind::DuplicateId, "clients", 2, "id"},
    {"DuplicateSessionId", [](json& f) { f["sessions"][1]["id"] = kS1; }, Kind::DuplicateId, "sessions", 2, "id"},
    {"DuplicateAlert", [](json& f) { f["alerts"][1]["transit_name"] = "Saturn Return"; }, Kind::DuplicateAlert,
     "alerts", 2},
    {"SessionOfMissingClient",
     [](json& f) { f["sessions"][1]["client_id"] = "7edf3bcc-ce45-4edc-8eba-ad8a3c7d9b88"; }, Kind::MissingClient,
     "sessions", 2, "client_id"},
    {"PackageOfMissingClient",
     [](json& f) { f["packages"][0]["client_id"] = "7edf3bcc-ce45-4edc-8eba-ad8a3c7d9b88"; }, Kind::MissingClient,
     "packages", 1, "client_id"},
    {"SessionWithoutClient", [](json& f) { f["sessions"][0]["client_id"] = nullptr; }, Kind::MissingMember,
     "sessions", 1, "client_id"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BackupReaderRefuses, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The accepted side of each line the refusals above draw.
TEST(BackupReader, AcceptsTheEdgesOfEachRule) {
    json f = sampleFile();
    f["clients"][0]["birth_date"] = "2024-02-29";
    f["clients"][1]["birth_date"] = "2000-02-29";
    f["clients"][0]["birth_time"] = "23:59";
    f["clients"][0]["latitude"] = 90;
    f["clients"][0]["longitude"] = -180;
    f["clients"][1]["status"] = "passive";
    f["sessions"][0]["fee"] = 2147483647LL;
    f["sessions"][1]["fee"] = -2147483648LL;
    f["sessions"][0]["currency"] = "ABCDEFGHIJ";
    f["sessions"][1]["currency"] = "€€€€€€€€€€";  // 10 characters, 30 bytes
    f["sessions"][0]["session_time"] = "23:59";
    f["sessions"][1]["appt_status"] = "no_show";
    f["sessions"][0]["created_at"] = "2026-01-02T03:04:05+15:59";
    f["alerts"][1]["status"] = "booked";
    f["alerts"][1]["transit_name"] = "Saturn Return";
    f["alerts"][1]["target_date"] = "2047-01-11";  // same label, another day
    BackupContents c = readOk(f);
    EXPECT_EQ(c.clients[0].birth_time, "23:59:00");
    EXPECT_EQ(c.sessions[0].fee, 2147483647LL);
    EXPECT_EQ(c.sessions[1].currency, "€€€€€€€€€€");
}

TEST(BackupReader, MemberTwiceInOneRecordOrAtTheTop) {
    std::string text = sampleFile().dump();
    std::string twice = text;
    twice.replace(twice.find("\"name\":\"Ada Lovelace\""), 0, "\"name\":\"Other\",");
    ImportProblem p = readBad(twice);
    EXPECT_EQ(p.kind, Kind::DuplicateMember);
    EXPECT_EQ(p.list, "clients");
    EXPECT_EQ(p.index, 1u);
    EXPECT_EQ(p.member, "name");
    std::string top = text;
    top.insert(1, "\"sessions\":[],");
    p = readBad(top);
    EXPECT_EQ(p.kind, Kind::DuplicateMember);
    EXPECT_EQ(p.member, "sessions");
}

TEST(BackupReader, TopLevelThatIsNotAnObject) {
    EXPECT_EQ(readBad("[]").kind, Kind::NotBackup);
    EXPECT_EQ(readBad("\"clients\"").kind, Kind::NotBackup);
    EXPECT_EQ(readBad("null").kind, Kind::NotBackup);
}

// ---- hostile bytes ----------------------------------------------------------

TEST(BackupReader, EmptyFile) { EXPECT_EQ(readBad("").kind, Kind::Empty); }

TEST(BackupReader, ByteOrderMark) {
    EXPECT_EQ(readBad("\xEF\xBB\xBF" + sampleFile().dump(2)).kind, Kind::ByteOrderMark);
}

TEST(BackupReader, InvalidUtf8IsPlaced) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"lone continuation", "\x80"},
        {"broken pair", "\xC3\x28"},
        {"overlong slash", "\xC0\xAF"},
        {"overlong three-byte", "\xE0\x80\xAF"},
        {"surrogate", "\xED\xA0\x80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"cut sequence at the end", "\xE2\x82"},
    };
    for (const auto& c : cases) {
        const std::string file = "{\n  \"clients\": [],\n  \"sessions\": [],\n  \"note\": \"ab" + c.bytes + "\"";
        ImportProblem p = readBad(file + "\n}");
        EXPECT_EQ(p.kind, Kind::InvalidUtf8) << c.name;
        EXPECT_EQ(p.line, 4u) << c.name;
        EXPECT_EQ(p.column, 14u) << c.name;
    }
    // The largest code points of each length are fine.
    json f = sampleFile();
    f["clients"][0]["name"] = "\x7F \xDF\xBF \xEF\xBF\xBF \xF4\x8F\xBF\xBF \xF0\x9F\x8C\x99";
    readOk(f);
}

TEST(BackupReader, TruncatedFile) {
    const std::string text = sampleFile().dump(2);
    for (std::size_t cutAt : {text.size() - 1, text.size() / 2, std::size_t{1}}) {
        ImportProblem p = readBad(text.substr(0, cutAt));
        EXPECT_EQ(p.kind, Kind::Truncated) << cutAt;
    }
}

TEST(BackupReader, SyntaxErrorIsPlaced) {
    ImportProblem p = readBad("{\n  \"clients\": [],\n  \"sessions\": [,]\n}");
    EXPECT_EQ(p.kind, Kind::NotJson);
    EXPECT_EQ(p.line, 3u);
    EXPECT_EQ(p.column, 16u);  // the comma
    EXPECT_EQ(readBad(sampleFile().dump() + " x").kind, Kind::NotJson);  // text after the JSON
    EXPECT_EQ(readBad("   ").kind, Kind::Truncated);
}

TEST(BackupReader, TenThousandNestedArraysStopAtTheDepthLimit) {
    const std::string deep = "{\"clients\":[],\"sessions\":[],\"x\":" + std::string(10000, '[') +
                             std::string(10000, ']') + "}";
    ImportProblem p = readBad(deep);
    EXPECT_EQ(p.kind, Kind::TooDeep);
    EXPECT_EQ(p.limit, 64u);
    // Both sides of the limit: 64 levels pass, 65 do not (the top object is
    // level 1, the unknown member's arrays the rest).
    auto nested = [](int levels) {
        return "{\"clients\":[],\"sessions\":[],\"x\":" + std::string(levels - 1, '[') +
               std::string(levels - 1, ']') + "}";
    };
    BackupContents out;
    EXPECT_FALSE(read(nested(64), out));
    EXPECT_EQ(readBad(nested(65)).kind, Kind::TooDeep);
}

TEST(BackupReader, SizeLimit) {
    const std::string text = sampleFile().dump(2);
    BackupContents out;
    EXPECT_FALSE(read(text, out, {text.size(), 64}));
    ImportProblem p = readBad(text, {text.size() - 1, 64});
    EXPECT_EQ(p.kind, Kind::TooLarge);
    EXPECT_EQ(p.number, text.size());
    EXPECT_EQ(p.limit, text.size() - 1);
}

TEST(BackupReader, FiftyMegabytesOfValidJsonAreRefusedUnread) {
    // A valid backup padded with a long unknown member to 50 MB.
    std::string text = R"({"clients": [], "sessions": [], "padding": ")";
    text.append(50'000'000 - text.size() - 2, 'a');
    text += "\"}";
    ASSERT_EQ(text.size(), 50'000'000u);
    ASSERT_TRUE(nlohmann::json::accept(text));
    ImportProblem p = readBad(text);
    EXPECT_EQ(p.kind, Kind::TooLarge);
    EXPECT_EQ(describeProblem(p, i18n::textsFor("en")),
              "The file is 47.7 MB; a backup can be at most 40.0 MB. The backup was not loaded; nothing was changed.");
}

// ---- the alert texts --------------------------------------------------------

TEST(BackupMessages, SayWhichRecordAndMember) {
    json f = sampleFile();
    f["sessions"][1]["session_date"] = "2026-02-30";
    ImportProblem p = readBad(f.dump(2));
    EXPECT_EQ(describeProblem(p, i18n::textsFor("en")),
              "sessions, record 2 (id 3a9c9d88-8a01-4a98-8a76-6f4c9e3f5d44): “session_date” is not a real date: "
              "“2026-02-30”. The backup was not loaded; nothing was changed.");
    f = sampleFile();
    f["clients"][0]["name"] = 42;
    EXPECT_EQ(describeProblem(readBad(f.dump(2)), i18n::textsFor("en")),
              "clients, record 1 (id 0d6f6a55-5d7e-4d65-9d43-3c1f6b0c2a11): “name” must be text. The backup was "
              "not loaded; nothing was changed.");
}

TEST(BackupMessages, InvalidFormatIsTheFixedText) {
    ImportProblem p;
    p.kind = Kind::NotBackup;
    EXPECT_EQ(describeProblem(p, i18n::textsFor("en")), "Invalid backup file format!");
    EXPECT_EQ(describeProblem(p, ui::Texts("tr", std::make_shared<ui::TextTable>())),
              "Geçersiz yedek dosyası formatı!");
}

}  // namespace
}  // namespace sl::backup

namespace sl::backup {
namespace {

// Values of the right form the program still cannot use: refused for their
// meaning with the record and member named; the sample file passes.
TEST(BackupMeaning, UnusableValuesAreRefusedWithTheirRecord) {
    EXPECT_EQ(checkMeaning(readOk(sampleFile())), std::nullopt);
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        std::optional<std::string> message;  // the English alert; nullopt: accepted
    };
    const std::vector<Case> cases = {
        {"an unknown zone", [](json& f) { f["clients"][1]["timezone"] = "Mars/Olympus_Mons"; },
         "clients, record 2 (id 1e7a7b66-6e8f-4e76-8e54-4d2a7c1d3b22): “timezone” is not a known time zone: "
         "“Mars/Olympus_Mons”. The backup was not loaded; nothing was changed."},
        {"a zone in the wrong case", [](json& f) { f["clients"][0]["timezone"] = "europe/london"; }, ""},
        {"no zone", [](json& f) { f["clients"][0]["timezone"] = nullptr; }, std::nullopt},
        {"an empty zone", [](json& f) { f["clients"][0]["timezone"] = ""; }, std::nullopt},
        {"an empty name", [](json& f) { f["clients"][0]["name"] = ""; },
         "clients, record 1 (id 0d6f6a55-5d7e-4d65-9d43-3c1f6b0c2a11): “name” is empty. The backup was not loaded; "
         "nothing was changed."},
        {"a name of spaces", [](json& f) { f["clients"][1]["name"] = "  \t "; }, ""},
        {"a fee below zero", [](json& f) { f["sessions"][1]["fee"] = -1; },
         "sessions, record 2 (id 3a9c9d88-8a01-4a98-8a76-6f4c9e3f5d44): “fee” is below zero: -1. The backup was not "
         "loaded; nothing was changed."},
        {"a fee of zero", [](json& f) { f["sessions"][1]["fee"] = 0; }, std::nullopt},
        {"a price below zero", [](json& f) { f["packages"][0]["price"] = -400; }, ""},
        {"a price of zero", [](json& f) { f["packages"][0]["price"] = 0; }, std::nullopt},
        {"version 2.0", [](json& f) { f["version"] = "2.0"; },
         "The file is a backup of version “2.0”; Starledger reads versions 1.0 and 1.1. The backup was not loaded; "
         "nothing was changed."},
        {"version 1.0", [](json& f) { f["version"] = "1.0"; }, std::nullopt},
        {"a version that is a number", [](json& f) { f["version"] = 1.1; }, ""},
        {"a version that is an object", [](json& f) { f["version"] = json::object(); }, ""},
        {"no version", [](json& f) { f.erase("version"); }, std::nullopt},
    };
    for (const auto& c : cases) {
        json f = sampleFile();
        c.change(f);
        const auto problem = checkMeaning(readOk(f));
        if (!c.message) {
            EXPECT_FALSE(problem) << c.what << ": " << describeProblem(*problem, i18n::textsFor("en"));
            continue;
        }
        ASSERT_TRUE(problem) << c.what;
        if (!c.message->empty()) {
            EXPECT_EQ(describeProblem(*problem, i18n::textsFor("en")), *c.message) << c.what;
        }
    }
}

}  // namespace
}  // namespace sl::backup
