#include "reports/file_names.hpp"

namespace sl::reports {

std::string fileNameStem(std::string_view text) {
    std::string out;
    bool inRun = false;
    for (char c : text) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (keep) {
            out += c;
            inRun = false;
        } else if (!inRun) {
            out += '_';
            inRun = true;
        }
    }
    const auto first = out.find_first_not_of('_');
    if (first == std::string::npos) return {};
    const auto last = out.find_last_not_of('_');
    return out.substr(first, last - first + 1);
}

std::string reportFileName(std::string_view title) {
    const std::string stem = fileNameStem(title);
    return stem.empty() ? "Starledger_Chart.pdf" : "Starledger_" + stem + ".pdf";
}

std::string receiptFileName(std::string_view number, std::string_view clientName) {
    std::string joined(number);
    joined += '_';
    joined += clientName;
    const std::string stem = fileNameStem(joined);
    return stem.empty() ? "Receipt_Starledger.pdf" : "Receipt_" + stem + ".pdf";
}

}  // namespace sl::reports
