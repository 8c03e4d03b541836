#pragma once
// File names of saved reports and receipts: only ASCII letters, digits and
// "_" survive; every other run of characters (spaces, punctuation, letters
// outside ASCII such as é, ç, ğ) becomes one "_". Such names are valid on
// every file system and in every PDF viewer's title bar.
#include <string>
#include <string_view>

namespace sl::reports {

// text with each run of other characters replaced by "_", and "_" at either
// end removed.
std::string fileNameStem(std::string_view text);

// "Starledger_" + stem of the title + ".pdf", or "Starledger_Chart.pdf".
std::string reportFileName(std::string_view title);

// "Receipt_" + stem of (number + "_" + client name) + ".pdf", or
// "Receipt_Starledger.pdf".
std::string receiptFileName(std::string_view number, std::string_view clientName);

}  // namespace sl::reports
