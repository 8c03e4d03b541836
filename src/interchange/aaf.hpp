#pragma once
// AAF, the astrological data exchange format (Garms & Happel, 1993/1997):
// a text file of records, each opened by an #A93 line (name, first name,
// sex, date d.m.yyyy, time h:mm[:ss], place, country) and followed by other
// chunks: #B93 (Julian day in UT, latitude 47n22, longitude 8e33, zone
// offset 1he00 / 0e21:48 / 5hw, summer time 0/1), #COM, #SRC and more. "*"
// marks an unknown field; "#:" lines are comments; a chunk may continue on
// the following lines. Pure text handling, no I/O.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sl::interchange {

struct AafRecord {
    int line = 0;  // of its #A93 chunk, from 1
    std::string name, firstName, sex;
    std::string date;  // as written (d.m.yyyy[g|j]); "" when unknown
    std::string time;  // as written; "" when unknown
    std::string place, country;
    std::optional<double> julianDayUt;
    std::optional<double> latitude, longitude;  // degrees, north and east positive
    std::optional<int> zoneSeconds;             // standard offset, east positive
    std::optional<int> summerSeconds;           // summer time on top of it
    std::string zoneNote;                       // the summer-time field as written
    std::string comment, source;
};

struct AafProblem {
    int line = 0;
    std::string reason;
};

struct AafFile {
    std::vector<AafRecord> records;
    std::vector<AafProblem> problems;  // records that could not be read
};

// True when the text's first chunk line is an AAF chunk (#A93 or a "#:"
// comment before one).
bool looksLikeAaf(std::string_view text);

AafFile parseAaf(std::string_view text);

// Field readers (exposed for tests). Angles: "47n22", "47n22:30", "8e33",
// "73w59"; offsets: "1he00", "1he", "0e21:48", "5hw30", "-5", "1".
std::optional<double> parseAafAngle(std::string_view text, char positive, char negative);
std::optional<int> parseAafOffset(std::string_view text);

std::string formatAafAngle(double degrees, char positive, char negative);
std::string formatAafOffset(int seconds);

// One record as AAF text (#A93, #B93 and #COM / #SRC when set), CRLF-free,
// each line ending in "\n". Commas, "#" and line breaks inside fields
// become spaces (the format allows none of them there).
std::string writeAafRecord(const AafRecord& r);

// Julian day (UT) ↔ UTC milliseconds since 1970.
double julianDayFromUtcMs(double ms);
double utcMsFromJulianDay(double jd);

}  // namespace sl::interchange
