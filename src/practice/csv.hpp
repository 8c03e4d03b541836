#pragma once
// The explorer's tables as CSV text, exactly as the CSV exports are read:
// fields joined with ",", rows with a line feed (none after the last row,
// no carriage return), a field quoted only when it holds a double quote, a
// comma or a line feed. Pure.
//
// Spreadsheet formula injection: a text cell that begins with "=", "+", "-",
// "@", a tab or a carriage return would run as a formula when the file is
// opened in a spreadsheet -- except a "+" or "-" followed only by the digits
// and marks of a phone number or a plain number ("+33 6 12 34 56 78", "-2"),
// which can call nothing and is left as it is. Every cell whose text comes from the astrologer's
// data (names, places, contact details, notes, the currency symbol in front of
// an amount) gets a leading apostrophe then, as OWASP's CSV-injection advice
// says; the spreadsheet shows the text and runs nothing. Cells this program
// writes from numbers and dates (coordinates, counts, dates) are written as
// they are, so a southern latitude stays "-33.8688, 151.2093".
#include "billing/records.hpp"
#include "practice/explorer.hpp"
#include "ui/texts.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sl::practice {

// The quoting rule: enclosed in double quotes, inner ones doubled, when the
// field contains '"', ',' or '\n'; otherwise as it is.
void appendCsvField(std::string& out, std::string_view field);
std::string csvField(std::string_view field);

// The apostrophe in front of a text that a spreadsheet would run.
std::string protectFormula(std::string_view text);
bool startsFormula(std::string_view text);

// "YYYY-MM-DD"; the UTC date of a stored local timestamp.
std::string isoDate(const std::optional<store::CalendarDate>& date);
std::string utcDateOfLocal(const std::optional<store::LocalDateTime>& stamp);

struct CsvFile {
    std::string text;      // without the byte-order mark
    std::string fileName;  // starledger_<tab>_<YYYY-MM-DD>.csv
};

// "starledger_" + tab + "_" + the UTC date of `nowMs` + ".csv".
std::string csvFileName(ExplorerTab tab, std::int64_t nowMs);

// The 14-column client export: the table's 13 columns plus "Added".
std::string clientsCsv(std::span<const ClientRecord> clients, const ExplorerIndex& index,
                       std::span<const std::uint32_t> rows, const ui::Texts& texts);
// The 6-column session export.
std::string sessionsCsv(std::span<const billing::Session> sessions, std::span<const std::uint32_t> rows,
                        const ui::Texts& texts);

// U+FEFF, so that spreadsheets read the file as UTF-8.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace sl::practice
