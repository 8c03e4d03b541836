#pragma once
// The rows the outreach features read, as plain records: what a client,
// session, package or alert row carries that the pipeline, the composer, the
// referrals, the TimeMap and the journey use. Built from the loaded lists by
// the *FromRow adapters, so the logic never depends on how the lists are held.
#include "store/value.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sl::outreach {

struct OutreachClient {
    std::string id;
    std::string name;
    std::string status;  // "active" | "passive"
    std::string email;
    std::string phone;
    std::string referralSource;
    std::string birthDate;  // "YYYY-MM-DD"
    std::string birthTime;  // "HH:MM[:SS]"
    std::string timezone;   // IANA name, "" when none is stored
    std::optional<double> latitude;
    std::optional<double> longitude;

    bool hasCoordinates() const { return latitude.has_value() && longitude.has_value(); }
};

struct OutreachSession {
    std::string id;
    std::string clientId;
    store::CalendarDate date;
    std::string topic;
    std::string nextFocus;
    std::optional<std::int64_t> fee;  // nullopt: no fee stored
    std::string currency;             // "" when none is stored
    bool fromPackage = false;         // package_id set: the fee counts as 0
    bool appointment = false;         // appt_status set (booked, confirmed, no-show): nothing earned yet
};

struct OutreachPackage {
    std::string clientId;
    double price = 0;
    std::string currency;
};

struct OutreachAlert {
    std::string id;
    std::string clientId;
    std::string clientName;
    std::string transitName;
    store::CalendarDate targetDate;
    std::string status;  // 'pending' | 'contacted' | 'snoozed' | 'booked'
    bool contactedAtSet = false;
};

OutreachClient clientFromRow(const store::Row& row);
OutreachSession sessionFromRow(const store::Row& row);
OutreachPackage packageFromRow(const store::Row& row);
// nullopt for a row without a readable target date or client.
std::optional<OutreachAlert> alertFromRow(const store::Row& row);

std::vector<OutreachClient> clientsFromRows(const store::Rows& rows);
std::vector<OutreachSession> sessionsFromRows(const store::Rows& rows);

std::vector<OutreachPackage> packagesFromRows(const store::Rows& rows);
std::vector<OutreachAlert> alertsFromRows(const store::Rows& rows);

}  // namespace sl::outreach
