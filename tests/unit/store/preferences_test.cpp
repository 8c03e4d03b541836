// Preferences: per-key reading rules (a bad entry is ignored, the others still
// read), the Save encoding, atomic replacement of the file.
#include "store/preferences.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

using namespace sl::store;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        std::string t = (fs::temp_directory_path() / "sl-prefs-XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

Preferences parseOne(std::string_view key, std::string value) {
    return parsePreferences({{std::string(key), std::move(value)}});
}

}  // namespace

TEST(Preferences, FirstStartDefaults) {
    const Preferences p = parsePreferences({});
    EXPECT_EQ(p.lang, "en");
    EXPECT_EQ(p.geminiModel, "gemini-2.5-flash");
    EXPECT_EQ(p.houseSystem, "placidus");
    EXPECT_EQ(p.astrologerName, "");
    EXPECT_FALSE(p.taxConfig.enabled);
    EXPECT_EQ(p.taxConfig.mode, "exclusive");
    EXPECT_TRUE(p.taxConfig.components.empty());
    EXPECT_EQ(p.monthlyTarget.amount, std::nullopt);
    EXPECT_EQ(p.monthlyTarget.currency, "$");
    EXPECT_TRUE(p.dismissedOps.empty());
    int enabled = 0;
    for (const auto& [key, e] : p.aspectOrbs) enabled += e.enabled;
    EXPECT_EQ(enabled, 5);  // only the five major aspects
    EXPECT_EQ(p.aspectOrbs.at("conjunction"), (AspectOrb{8, true}));
    EXPECT_EQ(p.aspectOrbs.at("quincunx"), (AspectOrb{3, false}));
}

// Each row: the stored text of one key and what the in-memory value becomes.
TEST(Preferences, SimpleKeysTakeOnlyAllowedValues) {
    struct Case {
        std::string_view key;
        std::string stored;
        std::string lang, model, name, house;
    } cases[] = {
        {prefkey::lang, "tr", "tr", "gemini-2.5-flash", "", "placidus"},
        {prefkey::lang, "id", "id", "gemini-2.5-flash", "", "placidus"},
        {prefkey::lang, "xx", "en", "gemini-2.5-flash", "", "placidus"},
        {prefkey::lang, "EN", "en", "gemini-2.5-flash", "", "placidus"},
        {prefkey::geminiModel, "gemini-3.5-pro", "en", "gemini-3.5-pro", "", "placidus"},
        {prefkey::geminiModel, "", "en", "gemini-2.5-flash", "", "placidus"},
        {prefkey::astrologerName, "Jane Doe", "en", "gemini-2.5-flash", "Jane Doe", "placidus"},
        {prefkey::houseSystem, "whole-sign", "en", "gemini-2.5-flash", "", "whole-sign"},
        {prefkey::houseSystem, "campanus", "en", "gemini-2.5-flash", "", "placidus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
        const Preferences p = parseOne(c.key, c.stored);
        EXPECT_EQ(p.lang, c.lang);
        EXPECT_EQ(p.geminiModel, c.model);
        EXPECT_EQ(p.astrologerName, c.name);
        EXPECT_EQ(p.houseSystem, c.house);
    }
}

// The birthplace search stays on this computer unless "online" is stored.
TEST(Preferences, GeocoderIsTheAtlasUnlessOnlineIsChosen) {
    EXPECT_EQ(parsePreferences({}).geocoder, "atlas");
    const std::pair<std::string, std::string> cases[] = {
        {"online", "online"}, {"atlas", "atlas"}, {"Online", "atlas"}, {"", "atlas"}, {"https://x", "atlas"}};
    for (const auto& [stored, expected] : cases)
        EXPECT_EQ(parseOne(prefkey::geocoder, stored).geocoder, expected) << stored;
}

TEST(Preferences, TaxConfigRules) {
    auto t = parseOne(prefkey::taxConfig,
                      R"({"enabled":1,"mode":"inclusive","components":[{"label":"GST","rate":"x"}],)"
                      R"("taxNumber":"TR-1","businessAddress":"Line 1\nLine 2"})")
                 .taxConfig;
    EXPECT_TRUE(t.enabled);  // true-like
    EXPECT_EQ(t.mode, "inclusive");
    ASSERT_EQ(t.components.size(), 1u);
    EXPECT_EQ(t.components[0]["rate"], "x");  // kept as stored; read leniently by receipts
    EXPECT_EQ(t.taxNumber, "TR-1");
    EXPECT_EQ(t.businessAddress, "Line 1\nLine 2");

    t = parseOne(prefkey::taxConfig, R"({"enabled":"","mode":"Inclusive","components":{"a":1}})").taxConfig;
    EXPECT_FALSE(t.enabled);
    EXPECT_EQ(t.mode, "exclusive");  // only exactly "inclusive"
    EXPECT_TRUE(t.components.empty());
    EXPECT_EQ(t.taxNumber, "");

    EXPECT_EQ(parseOne(prefkey::taxConfig, "{not json").taxConfig, TaxConfig{});
    EXPECT_EQ(parseOne(prefkey::taxConfig, "null").taxConfig, TaxConfig{});
}

TEST(Preferences, MonthlyTargetRules) {
    EXPECT_EQ(parseOne(prefkey::monthlyTarget, R"({"amount":2500,"currency":"€"})").monthlyTarget,
              (MonthlyTarget{2500, "€"}));
    EXPECT_EQ(parseOne(prefkey::monthlyTarget, R"({"amount":null})").monthlyTarget,
              (MonthlyTarget{std::nullopt, "$"}));
    EXPECT_EQ(parseOne(prefkey::monthlyTarget, R"({"currency":"C$"})").monthlyTarget,
              (MonthlyTarget{std::nullopt, "C$"}));
    EXPECT_EQ(parseOne(prefkey::monthlyTarget, "garbage").monthlyTarget, MonthlyTarget{});
}

TEST(Preferences, AspectOrbsLaidOverDefaults) {
    const auto orbs = parseOne(prefkey::aspectOrbs,
                               R"({"square":{"orb":3.5,"enabled":false},"quintile":{"enabled":true},)"
                               R"("trine":{"orb":40,"enabled":true},"sextile":"nonsense","bogus":{}})")
                          .aspectOrbs;
    EXPECT_EQ(orbs.at("square"), (AspectOrb{3.5, false}));
    EXPECT_EQ(orbs.at("quintile"), (AspectOrb{std::nullopt, true}));  // no orb: the default orb
    EXPECT_EQ(orbs.at("trine"), (AspectOrb{std::nullopt, true}));     // out of range orb ignored
    EXPECT_EQ(orbs.at("sextile"), (AspectOrb{5, true}));               // unreadable entry: default
    EXPECT_EQ(orbs.at("opposition"), (AspectOrb{8, true}));            // missing: default
    EXPECT_EQ(orbs.count("bogus"), 0u);
    EXPECT_EQ(parseOne(prefkey::aspectOrbs, "[1,2").aspectOrbs, defaultAspectOrbs());
}

TEST(Preferences, DismissedOpsRules) {
    EXPECT_EQ(parseOne(prefkey::dismissedOps, R"({"dormant:42":"2024-05-01","x":3})").dismissedOps,
              (DismissedOps{{"dormant:42", "2024-05-01"}}));
    EXPECT_TRUE(parseOne(prefkey::dismissedOps, "{").dismissedOps.empty());
}

TEST(Preferences, OneBadEntryLeavesTheOthers) {
    const Preferences p = parsePreferences({{"starledger-lang", "de"},
                                            {"starledger-tax-config", "{broken"},
                                            {"starledger-house-system", "koch"},
                                            {"starledger-monthly-target", "[]"}});
    EXPECT_EQ(p.lang, "de");
    EXPECT_EQ(p.houseSystem, "koch");
    EXPECT_EQ(p.taxConfig, TaxConfig{});
    EXPECT_EQ(p.monthlyTarget, MonthlyTarget{});
}

TEST(Preferences, SaveEncodings) {
    // The amount field is read like a form's integer parse.
    struct {
        const char* typed;
        std::int64_t amount;
    } amounts[] = {{"", 0}, {"abc", 0}, {"12.5", 12}, {" 42", 42}, {"-5", -5}, {"7e3", 7}};
    for (const auto& a : amounts) {
        EXPECT_EQ(parseLeadingInteger(a.typed), a.amount) << a.typed;
        auto back = parseOne(prefkey::monthlyTarget, encodeMonthlyTarget(a.typed, "₺")).monthlyTarget;
        EXPECT_EQ(back, (MonthlyTarget{static_cast<double>(a.amount), "₺"})) << a.typed;
    }
    // Orb field: clamped to [0, 15], unreadable → 0.
    EXPECT_EQ(clampOrb("20"), 15);
    EXPECT_EQ(clampOrb("-1"), 0);
    EXPECT_EQ(clampOrb("7.5"), 7.5);
    EXPECT_EQ(clampOrb("x"), 0);
    // Tax settings: number and address trimmed, left out when empty.
    TaxConfig tax;
    tax.enabled = true;
    tax.taxNumber = "  VAT-9 ";
    tax.businessAddress = "   ";
    EXPECT_EQ(encodeTaxConfig(tax), R"({"components":[],"enabled":true,"mode":"exclusive","taxNumber":"VAT-9"})");
    // Orb map round trip.
    AspectOrbs orbs = defaultAspectOrbs();
    orbs["semisextile"] = AspectOrb{2.5, true};
    orbs["square"].orb.reset();
    EXPECT_EQ(parseOne(prefkey::aspectOrbs, encodeAspectOrbs(orbs)).aspectOrbs, orbs);
}

TEST(PreferenceStoreFile, ImmediateWritesSurviveRestartUnsavedEditsDoNot) {
    TempDir dir;
    {
        PreferenceStore store(dir.path);
        EXPECT_EQ(store.read(), Preferences{});
        ASSERT_TRUE(store.storeSaved("  Jane  ", "placidus", " gemini-2.5-pro ", TaxConfig{}, "", "€"));
        ASSERT_TRUE(store.storeHouseSystem("koch"));  // stored at once, without Save
        ASSERT_TRUE(store.storeLang("ja"));
        // The gemini key is a secret: never written here, even when asked.
        ASSERT_TRUE(store.write({{prefkey::geminiApiKey, "AIza-secret"}}));
    }
    PreferenceStore again(dir.path);
    const Preferences p = again.read();
    EXPECT_EQ(p.astrologerName, "Jane");
    EXPECT_EQ(p.geminiModel, "gemini-2.5-pro");
    EXPECT_EQ(p.houseSystem, "koch");
    EXPECT_EQ(p.lang, "ja");
    EXPECT_EQ(p.monthlyTarget, (MonthlyTarget{0, "€"}));  // empty field stored as 0
    std::ifstream in(dir.path / "preferences.json");
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content.find("AIza-secret"), std::string::npos);
    EXPECT_EQ(content.find("gemini-api-key"), std::string::npos);

    // Saving with the custom model field empty stores "" and the default
    // model is in use after a restart.
    ASSERT_TRUE(again.storeSaved("Jane", "koch", "", TaxConfig{}, "0", "$"));
    EXPECT_EQ(PreferenceStore(dir.path).read().geminiModel, "gemini-2.5-flash");
}

TEST(PreferenceStoreFile, AtomicReplaceLeavesNoTemporaryAndIsPrivate) {
    TempDir dir;
    PreferenceStore store(dir.path);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(store.storeLang(i % 2 ? "de" : "fr"));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"preferences.json"});
    struct stat st {};
    ASSERT_EQ(::stat((dir.path / "preferences.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A write that cannot happen reports it and leaves the old file intact.
    fs::path missing = dir.path / "gone";
    PreferenceStore orphan(missing);
    EXPECT_FALSE(orphan.storeLang("tr"));
    EXPECT_EQ(orphan.read().lang, "tr");  // still holds for this run
    EXPECT_EQ(PreferenceStore(dir.path).read().lang, "fr");
}

TEST(PreferenceStoreFile, UnreadableFileGivesWhatCanBeReadAndDefaults) {
    TempDir dir;
    std::ofstream(dir.path / "preferences.json") << "{\"starledger-lang\": \"tr\", oops";
    Preferences salvaged;
    salvaged.lang = "tr";  // the entry before the damage is still read
    EXPECT_EQ(PreferenceStore(dir.path).read(), salvaged);
    std::ofstream(dir.path / "preferences.json") << R"({"starledger-lang": 5, "starledger-house-system": "equal"})";
    const auto p = PreferenceStore(dir.path).read();
    EXPECT_EQ(p.lang, "en");
    EXPECT_EQ(p.houseSystem, "equal");
}

// A damaged file is never replaced: it is kept as preferences.json.bad-<date>,
// every entry before the damage is read (a byte that is not UTF-8 becomes
// U+FFFD), and a later write keeps those entries beside the change.
TEST(PreferenceStoreFile, ADamagedFileIsKeptAsideAndEveryReadableEntryKept) {
    const std::string whole =
        "{\n  \"starledger-astrologer-name\": \"Jane Doe\",\n"
        "  \"starledger-tax-config\": \"{\\\"enabled\\\":true,\\\"taxNumber\\\":\\\"DE123\\\"}\",\n"
        "  \"starledger-lang\": \"de\",\n"
        "  \"starledger-monthly-target\": \"{\\\"amount\\\":5000,\\\"currency\\\":\\\"\u20ac\\\"}\"\n}\n";
    ASSERT_FALSE(json::parse(whole, nullptr, false).is_discarded());
    struct Case {
        const char* what;
        std::string content;
        std::size_t entries;  // read from it
        std::string name;     // the astrologer's name as read
    };
    std::string badByte = whole;
    badByte.insert(badByte.find("Doe"), "\xff");
    const std::vector<Case> cases = {
        {"the first comma cut", whole.substr(0, whole.find(",\n")) + whole.substr(whole.find(",\n") + 1), 1,
         "Jane Doe"},
        {"the closing brace cut", whole.substr(0, whole.rfind('}')), 4, "Jane Doe"},
        {"cut inside the last value", whole.substr(0, whole.find("5000")), 3, "Jane Doe"},
        {"cut inside the first value", whole.substr(0, whole.find("Doe")), 0, ""},
        {"one byte that is not UTF-8", badByte, 4, "Jane \xEF\xBF\xBD" "Doe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path file = dir.path / "preferences.json";
        std::ofstream(file, std::ios::binary) << c.content;
        {
            PreferenceStore store(dir.path);
            ASSERT_TRUE(store.recovery());
            EXPECT_EQ(store.recovery()->entriesRead, c.entries);
            EXPECT_EQ(store.read().astrologerName, c.name);
            const fs::path kept = store.recovery()->keptAs;
            EXPECT_EQ(kept.parent_path(), dir.path);
            EXPECT_TRUE(kept.filename().string().starts_with("preferences.json.bad-20")) << kept;
            std::ifstream in(kept, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.content) << "kept byte for byte";
            // What the start writes on its own does not take the rest with it.
            ASSERT_TRUE(store.storeHouseSystem("koch"));
        }
        PreferenceStore again(dir.path);
        EXPECT_FALSE(again.recovery());
        EXPECT_EQ(again.read().astrologerName, c.name);
        EXPECT_EQ(again.read().houseSystem, "koch");
        EXPECT_EQ(again.entries().size(), c.entries + 1);
        if (c.entries == 4) {
            EXPECT_EQ(again.read().taxConfig.taxNumber, "DE123");
            EXPECT_EQ(again.read().monthlyTarget, (MonthlyTarget{5000, "€"}));
        }
    }
}

TEST(PreferenceStoreFile, ASecondDamagedFileOnTheSameDayIsKeptUnderItsOwnName) {
    TempDir dir;
    std::ofstream(dir.path / "preferences.json") << "{\"starledger-lang\": \"tr\"";
    PreferenceStore first(dir.path);
    ASSERT_TRUE(first.recovery());
    std::ofstream(dir.path / "preferences.json") << "{\"starledger-lang\": \"ja\"";
    PreferenceStore second(dir.path);
    ASSERT_TRUE(second.recovery());
    EXPECT_NE(first.recovery()->keptAs, second.recovery()->keptAs);
    EXPECT_TRUE(fs::exists(first.recovery()->keptAs));
    EXPECT_EQ(second.read().lang, "ja");
}
