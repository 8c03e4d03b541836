// The command line: a database password is blanked in argv itself, so other
// programs reading /proc/<pid>/cmdline (ps) no longer see it.
#include "app/options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
