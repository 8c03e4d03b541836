/*
 * Builds dates, sessions and packages with a few chosen values, so that a test states just what it
 * depends on. Fields not set here keep the defaults of their types.
 */
#pragma once
// Small builders for the session and package records the practice tests use.
#include "billing/records.hpp"

#include <cstdint>
#include <string>

namespace sl::practice::testing {

inline store::CalendarDate day(int y, int m, int d) { return store::CalendarDate{y, m, d}; }

inline billing::Session session(std::string client, store::CalendarDate date, std::int64_t fee,
                                std::string currency = "$", std::string packageId = "") {
    billing::Session s;
    // Built from client, date and fee, so two sessions alike in these three share an id.
    s.id = client + "-" + date.iso() + "-" + std::to_string(fee);
    s.client_id = client;
    s.client_name = client;
    s.session_date = date;
    s.fee = fee;
    s.currency = std::move(currency);
    s.package_id = std::move(packageId);
    return s;
}

inline billing::Package package(std::string client, store::CalendarDate bought, std::int64_t price,
                                std::string currency = "$") {
    billing::Package p;
    // Must come before the next line, which moves client away.
    p.id = "pkg-" + client + "-" + bought.iso();
    p.client_id = std::move(client);
    p.name = "Package";
    p.total_sessions = 5;
    p.price = price;
    p.currency = std::move(currency);
    p.purchased_at = bought;
    return p;
}

}  // namespace sl::practice::testing
