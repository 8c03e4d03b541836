// Writing the backup file: layout, value forms and numbers as JavaScript's
// JSON.stringify(backup, null, 2) writes them.
#include "backup/backup_file.hpp"
#include "backup/json_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace sl::backup {
namespace {

using store::CalendarDate;
using store::LocalDateTime;
using store::Row;
using store::Rows;
using store::Value;

Row row(std::vector<std::string> columns, std::vector<Value> values) {
    return Row(std::make_shared<const std::vector<std::string>>(std::move(columns)), std::move(values));
}

// A zone two hours ahead of UTC all year.
std::int64_t plusTwo(const LocalDateTime& t) {
    return t.date.utcMillis() + ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.microsecond / 1000 -
           2 * 3'600'000;
}

TEST(JsonText, NumbersAsJavaScriptPrintsThem) {
    // Reference: ECMA-262 Number::toString; the right column is what
    // String(x) gives in any JavaScript engine.
    struct Case {
        double value;
        const char* js;
    };
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {41.0, "41"},
        {51.5074, "51.5074"},
        {-0.1278, "-0.1278"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456789012345680000.0, "123456789012345680000"},
        {1e21, "1e+21"},
        {1.5e300, "1.5e+300"},
        {0.000001, "0.000001"},
        {0.0000012, "0.0000012"},
        {1e-7, "1e-7"},
        {-1.25e-7, "-1.25e-7"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) {
        std::string out;
        appendJsonNumber(out, c.value);
        EXPECT_EQ(out, c.js) << c.js;
    }
}

TEST(JsonText, StringsEscapedAsJsonStringify) {
    std::string out;
    appendJsonString(out, "q\" b\\ \b\f\n\r\t \x01\x1f\x7f / ü 🌙 \xE2\x80\xA8");
    EXPECT_EQ(out, "\"q\\\" b\\\\ \\b\\f\\n\\r\\t \\u0001\\u001f\x7f / ü 🌙 \xE2\x80\xA8\"");
}

TEST(BackupFile, FileNameCarriesTheUtcDateOfTheExport) {
    // 2026-05-01T23:59:59.999Z and one millisecond later.
    const std::int64_t t = CalendarDate{2026, 5, 1}.utcMillis() + 86'399'999;
    EXPECT_EQ(backupFileName(t), "starledger-backup-2026-05-01.json");
    EXPECT_EQ(backupFileName(t + 1), "starledger-backup-2026-05-02.json");
    EXPECT_EQ(isoUtcMillis(t), "2026-05-01T23:59:59.999Z");
    EXPECT_EQ(isoUtcMillis(-1), "1969-12-31T23:59:59.999Z");
}

TEST(BackupFile, LayoutKeyOrderAndValueForms) {
    BackupTables t;
    t.clients.push_back(row({"id", "name", "birth_date", "birth_time", "status", "created_at", "latitude", "email"},
                            {"c1", "Ada \"A\"", CalendarDate{1988, 3, 21}, "14:20:00", "active",
                             LocalDateTime{{2026, 1, 1}, 1, 30, 0, 123'999}, 51.5, nullptr}));
    t.sessions.push_back(row({"id", "fee", "dismissed"}, {"s1", 0, true}));
    t.packages.push_back(row({"id", "price"}, {"p1", 120}));
    const std::int64_t exportedAt = CalendarDate{2026, 5, 1}.utcMillis() + 9 * 3'600'000 + 30 * 60'000;
    EXPECT_EQ(backupJson(t, exportedAt, plusTwo),
              R"({
  "exportedAt": "2026-05-01T09:30:00.000Z",
  "version": "1.1",
  "clients": [
    {
      "id": "c1",
      "name": "Ada \"A\"",
      "birth_date": "1988-03-21T00:00:00.000Z",
      "birth_time": "14:20:00",
      "status": "active",
      "created_at": "2025-12-31T23:30:00.123Z",
      "latitude": 51.5,
      "email": null
    }
  ],
  "sessions": [
    {
      "id": "s1",
      "fee": 0,
      "dismissed": true
    }
  ],
  "alerts": [],
  "packages": [
    {
      "id": "p1",
      "price": 120
    }
  ]
})");
}

}  // namespace
}  // namespace sl::backup
