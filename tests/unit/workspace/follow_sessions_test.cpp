// A copy of the session list kept in another form follows a reload's
// recorded change: the same copy a conversion of every row makes.
#include "workspace/workspace_data.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace sl::workspace {
namespace {

using store::Row;
using store::Rows;
using store::Value;
using Change = WorkspaceData::SessionsChange;

const auto kColumns = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"id"});

Rows rowsOf(std::initializer_list<const char*> ids) {
    Rows out;
    for (const char* id : ids) out.emplace_back(kColumns, std::vector<Value>{Value(std::string(id))});
    return out;
}
std::string idOf(const Row& r) { return r.text("id"); }
std::vector<std::string> copyOf(const Rows& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(idOf(r));
    return out;
}

TEST(FollowSessions, MovesKeptRecordsAndMakesInsertedOnes) {
    const Rows before = rowsOf({"a", "b", "c", "d"});
    struct Case {
        const char* what;
        Rows after;
        std::vector<std::size_t> removed, inserted;
    } cases[] = {
        {"nothing", rowsOf({"a", "b", "c", "d"}), {}, {}},
        {"one put in first", rowsOf({"n", "a", "b", "c", "d"}), {}, {0}},
        {"one put in between", rowsOf({"a", "b", "n", "c", "d"}), {}, {2}},
        {"one put in last", rowsOf({"a", "b", "c", "d", "n"}), {}, {4}},
        {"one taken out first", rowsOf({"b", "c", "d"}), {0}, {}},
        {"one taken out last", rowsOf({"a", "b", "c"}), {3}, {}},
        {"one moved up", rowsOf({"c", "a", "b", "d"}), {2}, {0}},
        {"one moved down", rowsOf({"b", "c", "a", "d"}), {0}, {2}},
        {"one replaced in place", rowsOf({"a", "x", "c", "d"}), {1}, {1}},
        {"several both ways", rowsOf({"n", "b", "m", "d", "o", "p"}), {0, 2}, {0, 2, 4, 5}},
        {"all taken out", rowsOf({}), {0, 1, 2, 3}, {}},
        {"all replaced", rowsOf({"w", "x"}), {0, 1, 2, 3}, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto copy = copyOf(before);
        ASSERT_TRUE(followSessions(copy, c.after, Change{Change::Spliced, c.removed, c.inserted}, idOf));
        EXPECT_EQ(copy, copyOf(c.after));
    }
}

TEST(FollowSessions, RefusesWhatItCannotFollow) {
    const Rows after = rowsOf({"a", "b", "c"});
    struct Case {
        const char* what;
        std::size_t copySize;
        Change change;
    } cases[] = {
        {"the list was read whole", 3, Change{}},
        {"nothing changed but the copy is short", 2, Change{Change::None, {}, {}}},
        {"the counts do not add up", 3, Change{Change::Spliced, {}, {1}}},
        {"a removed place beyond the copy", 3, Change{Change::Spliced, {3}, {2}}},
        {"an inserted place beyond the list", 2, Change{Change::Spliced, {}, {3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> copy(c.copySize, "old");
        const auto kept = copy;
        EXPECT_FALSE(followSessions(copy, after, c.change, idOf));
        EXPECT_EQ(copy, kept);
    }
    std::vector<std::string> copy = copyOf(after);
    EXPECT_TRUE(followSessions(copy, after, Change{Change::None, {}, {}}, idOf));
    EXPECT_EQ(copy, copyOf(after));
}

}  // namespace
}  // namespace sl::workspace
