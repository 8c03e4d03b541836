// The typed session list after a reload that replaced one client's rows:
// the same records a conversion of the whole list gives, whatever the change.
#include "outreach/records.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace sl::outreach {
namespace {

using store::CalendarDate;
using store::Row;
using store::Rows;
using store::Value;

const auto kColumns = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{
    "id", "client_id", "session_date", "topic", "next_session_focus", "fee", "currency", "package_id"});

Row session(std::string id, std::string client, int day, std::string topic = "Career", std::int64_t fee = 100) {
    return Row(kColumns, {Value(std::move(id)), Value(std::move(client)), Value(CalendarDate{2026, 12, day}),
                          Value(std::move(topic)), Value(std::string("Next")), Value(fee), Value(std::string("$")),
                          Value()});
}

bool sameRecords(const std::vector<OutreachSession>& a, const std::vector<OutreachSession>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto &x = a[i], &y = b[i];
        if (x.id != y.id || x.clientId != y.clientId || x.date != y.date || x.topic != y.topic ||
            x.nextFocus != y.nextFocus || x.fee != y.fee || x.currency != y.currency || x.fromPackage != y.fromPackage)
            return false;
    }
    return true;
}

TEST(SessionsAfterClientChange, GivesWhatAWholeConversionGives) {
    const Rows before{session("s1", "a", 9), session("s2", "b", 8), session("s3", "a", 7), session("s4", "c", 6)};
    struct Case {
        const char* what;
        Rows after;
        std::string client;
    } cases[] = {
        {"a session of a added first", {session("s0", "a", 10), session("s1", "a", 9), session("s2", "b", 8),
                                        session("s3", "a", 7), session("s4", "c", 6)}, "a"},
        {"a session of a added between others", {session("s1", "a", 9), session("s2", "b", 8), session("s9", "a", 8),
                                                 session("s3", "a", 7), session("s4", "c", 6)}, "a"},
        {"a session of a added last", {session("s1", "a", 9), session("s2", "b", 8), session("s3", "a", 7),
                                       session("s4", "c", 6), session("s5", "a", 1)}, "a"},
        {"a session of a edited", {session("s1", "a", 9, "Health", 250), session("s2", "b", 8),
                                   session("s3", "a", 7), session("s4", "c", 6)}, "a"},
        {"a's sessions deleted", {session("s2", "b", 8), session("s4", "c", 6)}, "a"},
        {"the last row's client changed", {session("s1", "a", 9), session("s2", "b", 8), session("s3", "a", 7)}, "c"},
        {"a client with no rows before", {session("s1", "a", 9), session("s2", "b", 8), session("s3", "a", 7),
                                          session("s4", "c", 6), session("s6", "d", 2)}, "d"},
        // The list changed beyond the client named: every row is read.
        {"another client's row gone too", {session("s1", "a", 9), session("s3", "a", 7), session("s4", "c", 6)}, "a"},
        {"another client's row added too", {session("s1", "a", 9), session("s2", "b", 8), session("s7", "b", 8),
                                            session("s3", "a", 7), session("s4", "c", 6)}, "a"},
        {"another client's row at the end gone", {session("s1", "a", 9), session("s2", "b", 8),
                                                  session("s3", "a", 7)}, "a"},
        {"everything gone", {}, "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto spliced = sessionsAfterClientChange(sessionsFromRows(before), c.after, c.client);
        EXPECT_TRUE(sameRecords(spliced, sessionsFromRows(c.after)));
    }
}

TEST(SessionsAfterClientChange, ReadsRowsOfAnotherLayoutByName) {
    // A row re-read by another statement may list its columns in another order.
    const auto other = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{
        "currency", "fee", "package_id", "topic", "session_date", "client_id", "id", "next_session_focus"});
    const Rows before{session("s1", "a", 9), session("s2", "b", 8)};
    Rows after{Row(other, {Value(std::string("€")), Value(std::int64_t{90}), Value(std::string("p1")),
                           Value(std::string("Relocation")), Value(CalendarDate{2026, 12, 10}),
                           Value(std::string("a")), Value(std::string("s8")), Value()}),
               session("s1", "a", 9), session("s2", "b", 8)};
    auto spliced = sessionsAfterClientChange(sessionsFromRows(before), after, "a");
    ASSERT_TRUE(sameRecords(spliced, sessionsFromRows(after)));
    EXPECT_EQ(spliced[0].currency, "€");
    EXPECT_EQ(spliced[0].date, (CalendarDate{2026, 12, 10}));
    EXPECT_TRUE(spliced[0].fromPackage);
    EXPECT_EQ(spliced[0].nextFocus, "");
}

}  // namespace
}  // namespace sl::outreach
