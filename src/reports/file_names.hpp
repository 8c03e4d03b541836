#pragma once
// File names of saved reports and receipts: the text is first written in
// ASCII letters (ICU: Cyrillic by the passport transliteration of ICAO 9303,
// then Any-Latin; Latin-ASCII for every script), then only ASCII letters,
// digits and "_" survive and every other run of characters (spaces,
// punctuation, what has no ASCII form) becomes one "_". So "Amélie" stays
// "Amelie" and "Анастасия Петрова" gives "Anastasiia_Petrova", and the names
// are valid on every file system and in every PDF viewer's title bar.
#include <string>
#include <string_view>

namespace sl::reports {

// The text in ASCII letters as far as a transliteration knows them (UTF-8 in,
// UTF-8 out; what has no Latin form stays as it was).
std::string asciiTransliteration(std::string_view text);

// text transliterated, each run of other characters replaced by "_", and "_"
// at either end removed.
std::string fileNameStem(std::string_view text);

// "Starledger_" + stem of the title + ".pdf", or "Starledger_Chart.pdf".
std::string reportFileName(std::string_view title);

// "Receipt_" + stem of (number + "_" + client name) + ".pdf", or
// "Receipt_Starledger.pdf".
std::string receiptFileName(std::string_view number, std::string_view clientName);

}  // namespace sl::reports
