#pragma once
// Stored clients as AAF records: the written date and time are the stored
// wall time, #B93 carries the instant as a Julian day (UT) with the zone's
// standard offset and summer time in force, and the coordinates.
#include "interchange/aaf.hpp"

#include <optional>
#include <string>

namespace sl::interchange {

struct ExportClient {
    std::string name;
    std::string birthDate;  // YYYY-MM-DD
    std::string birthTime;  // HH:MM or HH:MM:SS
    std::string birthPlace;
    std::optional<double> latitude, longitude;
    std::string timezone, country;
};

AafRecord aafFromClient(const ExportClient& c);

}  // namespace sl::interchange
