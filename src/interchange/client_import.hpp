#pragma once
// What an import will store: client records built from another program's
// file, each birth given as the instant the file states (an AAF #B93 Julian
// day wins over the written date and time, as the format says), placed
// through the offline atlas, and written as the wall time of the birth in
// the place's IANA zone, so the chart drawn from the stored record is the
// file's chart. Rows that cannot be read are listed with the reason.
#include "interchange/aaf.hpp"

#include <optional>
#include <string>
#include <vector>

namespace sl::interchange {

struct ImportClient {
    int line = 0;  // where the record starts in the file, from 1
    std::string name;
    std::string birthDate;  // YYYY-MM-DD
    std::string birthTime;  // HH:MM:SS, wall time in `timezone`
    std::string birthPlace;
    std::optional<double> latitude, longitude;
    std::string timezone;  // IANA name
    std::string country;
    std::string email, phone, referral, status;
    std::vector<std::string> tags;
    std::vector<std::string> notes;  // what the preview tells about this row
};

struct ImportProblem {
    int line = 0;
    std::string reason;
};

struct ImportPlan {
    std::string format;  // "aaf" or "csv"
    std::vector<ImportClient> clients;
    std::vector<ImportProblem> problems;
};

ImportPlan planAafImport(const AafFile& file);

// UTC milliseconds ↔ civil fields (proleptic Gregorian).
struct CivilTime {
    int year, month, day, hour, minute, second;
};
CivilTime civilFromUtcMs(double ms);

// An AAF country field ("D", "CH", "USA", "F") as an ISO 3166 alpha-2 code
// when it is one of the international vehicle codes the format uses;
// otherwise the text itself.
std::string countryFromAaf(std::string_view code);

}  // namespace sl::interchange
