// The command line: a database password is blanked in argv itself, so other
// programs reading /proc/<pid>/cmdline (ps) no longer see it; the desktop
// window's instance name per data folder.
#include "app/options.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <stdlib.h>

namespace {

struct Argv {
    std::vector<std::string> texts;
    std::vector<char*> pointers;
    explicit Argv(std::vector<std::string> t) : texts(std::move(t)) {
        for (auto& s : texts) pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(texts.size()); }
    char** argv() { return pointers.data(); }
};

TEST(Options, ADatabasePasswordIsBlankedInTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        std::string shownAfter;  // the argument as `ps` shows it afterwards
    } cases[] = {
        {{"starledger", "--database-url", "postgresql://ann:s3cret@h/db"}, "postgresql://ann:******@h/db"},
        {{"starledger", "--database-url=postgresql://ann:s3cret@h/db"}, "--database-url=postgresql://ann:******@h/db"},
        {{"starledger", "--database-url", "host=h password=pw dbname=d"}, "host=h password=** dbname=d"},
        {{"starledger", "--database-url", "postgresql://ann@h/db"}, "postgresql://ann@h/db"},
    };
    for (auto& c : cases) {
        Argv a(c.args);
        auto o = sl::app::parseOptions(a.argc(), a.argv());
        ASSERT_TRUE(o) << o.error();
        ASSERT_TRUE(o->databaseUrl);
        // The parsed value keeps the password; the visible argument does not.
        EXPECT_EQ(*o->databaseUrl, c.args.back().substr(c.args.back().starts_with("--") ? 15 : 0));
        EXPECT_EQ(std::string(a.argv()[a.argc() - 1]), c.shownAfter);
    }
}

// One folder, one window: the default folder keeps the plain name (what the
// desktop entry starts), any other folder a name of its own that stays the
// same from run to run and is a valid D-Bus name.
TEST(Options, InstanceIdPerDataFolder) {
    char tmpl[] = "/tmp/sl-instance-XXXXXX";
    const std::filesystem::path home = ::mkdtemp(tmpl);
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    EXPECT_EQ(sl::app::instanceId(home / "com.starledger.desktop"), "com.starledger.desktop");
    // The same folder written differently is the same instance.
    EXPECT_EQ(sl::app::instanceId(home / "x" / ".." / "com.starledger.desktop/"), "com.starledger.desktop");
    const std::string a = sl::app::instanceId(home / "a");
    const std::string b = sl::app::instanceId(home / "b");
    EXPECT_NE(a, b);
    EXPECT_EQ(a, sl::app::instanceId(home / "a"));
    for (const auto& id : {a, b}) {
        EXPECT_TRUE(id.starts_with("com.starledger.desktop.d")) << id;
        EXPECT_EQ(id.size(), std::string("com.starledger.desktop.d").size() + 16) << id;
        EXPECT_EQ(id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789."), std::string::npos) << id;
    }
    ::unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(home);
}

}  // namespace
