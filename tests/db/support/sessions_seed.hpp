#pragma once
// Seeding sessions for database tests: one logged session per date for a
// client, through the journal's own insert. Header-only, so only the tests
// that use it link the billing library.
#include "billing/journal_store.hpp"
#include "store/database.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace sl::testing {

inline void addSessions(sl::store::Database& db, const std::string& client,
                        std::initializer_list<sl::store::CalendarDate> dates) {
    for (auto d : dates) {
        sl::billing::NewSession s{d, "T " + d.iso(), "notes", "", 100, "$"};
        auto r = sl::billing::addSession(db, client, s);
        ASSERT_TRUE(r) << r.error().message;
    }
}

}  // namespace sl::testing
