// The build-time check of the language tables: it must refuse a table that
// lacks a key or a placeholder, and accept a correct one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class TableCheck : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("sl-i18n-check-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        write("en.json", R"({"packageRemaining": "{n} of {total} left", "title": "Astrology Journal"})");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void write(const std::string& name, const std::string& text) { std::ofstream(m_dir / name) << text; }

    // Exit status of the check over en.json and the named tables.
    int check(std::initializer_list<const char*> tables) {
        std::string cmd = std::string("'") + SL_I18N_CHECK + "' '" + (m_dir / "out.cpp").string() + "' '" +
                          (m_dir / "en.json").string() + "'";
        for (const char* t : tables) cmd += " '" + (m_dir / t).string() + "'";
        cmd += " 2>/dev/null";
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path m_dir;
};

}  // namespace

TEST_F(TableCheck, AcceptsCompleteTablesAndReordering) {
    write("tr.json", R"({"packageRemaining": "{total} seanstan {n} kaldı", "title": "Astroloji Günlüğü"})");
    EXPECT_EQ(check({"tr.json"}), 0);
    EXPECT_TRUE(fs::exists(m_dir / "out.cpp"));
}

TEST_F(TableCheck, RefusesFaultyTables) {
    struct Case {
        const char* what;
        const char* file;
        const char* text;
    };
    const Case cases[] = {
        {"missing key", "de.json", R"({"title": "Astrologie-Journal"})"},
        {"lost placeholder", "de.json", R"({"packageRemaining": "{n} übrig", "title": "x"})"},
        {"renamed placeholder", "de.json", R"({"packageRemaining": "{n} von {gesamt}", "title": "x"})"},
        {"unknown key", "de.json", R"({"packageRemaining": "{n} {total}", "title": "x", "extra": "y"})"},
        {"text is not a string", "de.json", R"({"packageRemaining": 3, "title": "x"})"},
        {"not JSON", "de.json", R"({"title": )"},
        {"not a language code", "xx.json", R"({"packageRemaining": "{n} {total}", "title": "x"})"},
    };
    for (const auto& c : cases) {
        write(c.file, c.text);
        EXPECT_EQ(check({c.file}), 1) << c.what;
        fs::remove(m_dir / c.file);
    }
}

// Counted texts: each language offers exactly the plural categories ICU
// knows for it, and a count English writes in plural forms stays counted.
TEST_F(TableCheck, CountedTextsCarryTheirLanguagesForms) {
    write("en.json", R"({"ago": "{n, plural, one {# day ago} other {# days ago}}", "title": "x"})");
    const char* good[][2] = {
        {"ru.json", R"({"ago": "{n, plural, one {# день назад} few {# дня назад} many {# дней назад} other {# дня назад}}", "title": "x"})"},
        {"ja.json", R"({"ago": "{n, plural, other {# 日前}}", "title": "x"})"},
        {"tr.json", R"({"ago": "{n, plural, =0 {bugün} one {# gün önce} other {# gün önce}}", "title": "x"})"},
    };
    for (const auto& g : good) {
        write(g[0], g[1]);
        EXPECT_EQ(check({g[0]}), 0) << g[0];
        fs::remove(m_dir / g[0]);
    }
    struct Case {
        const char* what;
        const char* file;
        const char* text;
    };
    const Case cases[] = {
        {"Russian without few and many", "ru.json", R"({"ago": "{n, plural, one {# день назад} other {# дней назад}}", "title": "x"})"},
        {"Japanese with a singular", "ja.json", R"({"ago": "{n, plural, one {# 日前} other {# 日前}}", "title": "x"})"},
        {"a category twice", "de.json", R"({"ago": "{n, plural, one {# Tag} one {# Tag} other {# Tage}}", "title": "x"})"},
        {"count no longer counted", "de.json", R"({"ago": "vor {n} Tagen", "title": "x"})"},
        {"count renamed", "de.json", R"({"ago": "{m, plural, one {vor # Tag} other {vor # Tagen}}", "title": "x"})"},
        {"unreadable", "de.json", R"({"ago": "{n, plural, one {vor # Tag} other {vor # Tagen}", "title": "x"})"},
        {"English itself without other", "en.json", R"({"ago": "{n, plural, one {# day ago}}", "title": "x"})"},
    };
    for (const auto& c : cases) {
        write(c.file, c.text);
        EXPECT_EQ(check({c.file}), 1) << c.what;
        fs::remove(m_dir / c.file);
    }
}
