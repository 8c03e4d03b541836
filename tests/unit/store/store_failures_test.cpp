// What the store does when its surroundings are wrong: a preferences file that
// is a folder or unreadable, a write that cannot happen, a database password
// on the command line, text with NUL bytes.
#include "store/diag_log.hpp"
#include "store/pg_cluster.hpp"
#include "store/preferences.hpp"
#include "store/value.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

using namespace sl::store;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        std::string t = (fs::temp_directory_path() / "sl-store-fail-XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }
};

std::string readAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The log of what a block did, through the diagnostic log's file.
template <class F>
std::string logOf(F&& f) {
    TempDir logDir;
    setLogDirectory(logDir.path);
    f();
    setLogDirectory("/nonexistent-sl-log-dir");
    return readAll(logDir.path / "starledger.log");
}

}  // namespace

TEST(PreferenceFailures, AFolderInPlaceOfTheFileGivesDefaultsAndALogLine) {
    TempDir dir;
    fs::create_directory(dir.path / "preferences.json");
    std::string log = logOf([&] {
        PreferenceStore store(dir.path);
        EXPECT_EQ(store.read(), Preferences{});
        // Saving cannot replace a folder: reported, never a crash.
        EXPECT_FALSE(store.storeLang("tr"));
    });
    EXPECT_NE(log.find("Preferences unreadable, using the defaults:"), std::string::npos) << log;
    EXPECT_NE(log.find("not a regular file"), std::string::npos) << log;
}

TEST(PreferenceFailures, UnreadableOrBrokenFilesGiveDefaultsAndALogLine) {
    TempDir dir;
    const fs::path file = dir.path / "preferences.json";
    std::ofstream(file) << "not json";
    std::string log = logOf([&] { EXPECT_EQ(PreferenceStore(dir.path).read(), Preferences{}); });
    EXPECT_NE(log.find("not a JSON object"), std::string::npos) << log;

    std::ofstream(file) << R"({"starledger-lang": "tr"})";
    if (::geteuid() != 0) {  // root reads whatever the mode says
        ::chmod(file.c_str(), 0);
        log = logOf([&] { EXPECT_EQ(PreferenceStore(dir.path).read(), Preferences{}); });
        EXPECT_NE(log.find("Preferences unreadable"), std::string::npos) << log;
        ::chmod(file.c_str(), 0600);
    }
    // A missing file is a first start, not an error.
    fs::remove(file);
    log = logOf([&] { EXPECT_EQ(PreferenceStore(dir.path).read(), Preferences{}); });
    EXPECT_EQ(log, "");
}

TEST(PreferenceFailures, InvalidUtf8IsStoredReplacedNotThrown) {
    TempDir dir;
    PreferenceStore store(dir.path);
    auto r = store.write({{prefkey::astrologerName, std::string("Ay\xC5") + "e"}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(PreferenceStore(dir.path).read().astrologerName, "Ay\xEF\xBF\xBD" "e");
}

TEST(DatabaseUrlPassword, FoundInEveryForm) {
    struct Case {
        std::string url;
        std::string password;  // "" = none
        std::string without;
    } cases[] = {
        {"postgresql://ann:s3cret@db.example:5432/practice", "s3cret", "postgresql://ann@db.example:5432/practice"},
        {"postgres://ann:p%40ss@host/db?sslmode=require", "p%40ss", "postgres://ann@host/db?sslmode=require"},
        {"postgresql://ann@host/db", "", "postgresql://ann@host/db"},
        {"postgresql://host/db", "", "postgresql://host/db"},
        {"postgresql://host/db?user=ann&password=x1&sslmode=require", "x1", "postgresql://host/db?user=ann&sslmode=require"},
        {"postgresql://host/db?password=x1", "x1", "postgresql://host/db"},
        {"postgresql://host/db?password=x1&user=ann", "x1", "postgresql://host/db?user=ann"},
        {"host=h user=ann password=secret dbname=d", "secret", "host=h user=ann dbname=d"},
        {"host=h password = 'a \\' b' dbname=d", "'a \\' b'", "host=h dbname=d"},
        {"password=top host=h", "top", " host=h"},
        {"host=h dbname=d", "", "host=h dbname=d"},
        {"host=h passwordx=1", "", "host=h passwordx=1"},
    };
    for (const auto& c : cases) {
        auto span = passwordSpan(c.url);
        if (c.password.empty()) {
            EXPECT_FALSE(span) << c.url;
        } else {
            ASSERT_TRUE(span) << c.url;
            EXPECT_EQ(c.url.substr(span->first, span->second), c.password) << c.url;
        }
        EXPECT_EQ(withoutPassword(c.url), c.without) << c.url;
    }
}

TEST(DatabaseUrlPassword, WarnsAndPrefersLibpqsOwnSources) {
    ::unsetenv("STARLEDGER_DATABASE_URL");
    ::unsetenv("PGPASSWORD");
    TempDir home;
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    const char* oldPassFile = std::getenv("PGPASSFILE");
    const std::string savedPassFile = oldPassFile ? oldPassFile : "";
    ::setenv("HOME", home.path.c_str(), 1);
    ::unsetenv("PGPASSFILE");

    const std::string url = "postgresql://ann:s3cret@h/db";
    std::optional<std::string> used;
    // No other source: used as given, with a warning that never shows it.
    std::string log = logOf([&] { used = externalDatabaseUrl(url); });
    EXPECT_EQ(used, url);
    EXPECT_NE(log.find("Database password on the command line:"), std::string::npos) << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
    // PGPASSWORD, PGPASSFILE or ~/.pgpass: the command-line password is dropped.
    ::setenv("PGPASSWORD", "x", 1);
    log = logOf([&] { used = externalDatabaseUrl(url); });
    EXPECT_EQ(used, "postgresql://ann@h/db");
    ::unsetenv("PGPASSWORD");
    std::ofstream(home.path / ".pgpass") << "h:5432:db:ann:s3cret\n";
    EXPECT_EQ(externalDatabaseUrl(url), "postgresql://ann@h/db");
    fs::remove(home.path / ".pgpass");
    std::ofstream(home.path / "pass") << "*:*:*:*:x\n";
    ::setenv("PGPASSFILE", (home.path / "pass").c_str(), 1);
    EXPECT_EQ(externalDatabaseUrl(url), "postgresql://ann@h/db");
    // Without a password nothing is said.
    log = logOf([&] { used = externalDatabaseUrl(std::string("postgresql://ann@h/db")); });
    EXPECT_EQ(log, "");

    if (savedPassFile.empty()) ::unsetenv("PGPASSFILE");
    else ::setenv("PGPASSFILE", savedPassFile.c_str(), 1);
    ::setenv("HOME", savedHome.c_str(), 1);
}

TEST(TextParameters, NulBytesAreRemovedAndTheRestKept) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {std::string("ab\0cd", 5), "abcd"},
        {std::string("\0\0x\0", 4), "x"},
        {std::string("\0", 1), ""},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Value(c.in).toParamText(), c.out);
}

// The log file's lines say when; a log grown past a few megabytes is moved
// aside (the one before that dropped) instead of growing for ever.
TEST(DiagnosticLog, LinesCarryTheTimeAndALargeLogIsRotated) {
    const std::string log = logOf([] { logError("Test label:", "the error"); });
    EXPECT_TRUE(std::regex_match(log, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} Test label: the error\n)")))
        << log;

    TempDir dir;
    const fs::path file = dir.path / "starledger.log";
    std::ofstream(dir.path / "starledger.log.1") << "the oldest\n";
    std::ofstream(file) << std::string(5u << 20, 'x') << "\n";
    setLogDirectory(dir.path);
    logError("After:", "rotation");
    setLogDirectory("/nonexistent-sl-log-dir");
    EXPECT_EQ(fs::file_size(dir.path / "starledger.log.1"), (5u << 20) + 1) << "the large log, kept whole";
    EXPECT_NE(readAll(file).find("After: rotation"), std::string::npos);
    EXPECT_LT(fs::file_size(file), 100u);
}
