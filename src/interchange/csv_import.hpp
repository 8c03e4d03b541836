#pragma once
// Clients from a spreadsheet's CSV: UTF-8 with or without a byte-order mark,
// comma or semicolon between fields (whichever the header line uses more),
// fields in double quotes with "" for a quote and line breaks inside. The
// header names the columns; each is mapped to a client field by its name in
// English or the other interface languages' common words, or explicitly.
// Birth dates in the common orders (2024-03-01, 01.03.2024, 01/03/2024 read
// day first unless the mapping says month first, 3/1/2024 with month > 12
// decided by the values). Places through the offline atlas.
#include "interchange/client_import.hpp"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sl::interchange {

struct CsvTable {
    char separator = ',';
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;  // without the header
    std::vector<int> rowLines;                   // line of each row, from 1
};

CsvTable parseCsv(std::string_view text);

// Client fields a column can map to.
enum class CsvField { None, Name, FirstName, LastName, BirthDate, BirthTime, Place, Email, Phone, Tags, Status, Referral };
std::string_view csvFieldKey(CsvField f);  // "name", "birth-date" …

// Date order of the birth-date column: "auto" (day first for "." and for
// "/" unless a value's first number is over 12 … see parseCsvDate).
enum class DateOrder { Auto, DayMonthYear, MonthDayYear, YearMonthDay };

struct CsvMapping {
    std::vector<CsvField> columns;  // one per header column
    DateOrder dateOrder = DateOrder::Auto;
};

// The mapping guessed from the header names.
CsvMapping guessMapping(const std::vector<std::string>& header);

// "YYYY-MM-DD" of a written date in the given order; "" when unreadable.
std::string parseCsvDate(std::string_view text, DateOrder order);

ImportPlan planCsvImport(const CsvTable& table, const CsvMapping& mapping);

}  // namespace sl::interchange
