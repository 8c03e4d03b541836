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
