#include "reports/text_layout.hpp"

#include <algorithm>
#include <cmath>

namespace sl::reports {

std::size_t codePointCount(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::vector<std::string> wrapLines(std::string_view text, double fontSize, double width) {
    const auto capacity =
        static_cast<std::size_t>(std::max(8.0, std::floor(width / (0.52 * fontSize))));
    std::vector<std::string> lines;
    std::string line;
    std::size_t lineLength = 0;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i])) ++i;
        if (i == text.size()) break;
        const std::size_t start = i;
        while (i < text.size() && !isSpace(text[i])) ++i;
        const std::string_view word = text.substr(start, i - start);
        const std::size_t wordLength = codePointCount(word);
        if (line.empty()) {
            line = word;
            lineLength = wordLength;
        } else if (lineLength + 1 + wordLength <= capacity) {
            line += ' ';
            line += word;
            lineLength += 1 + wordLength;
        } else {
            lines.push_back(std::move(line));
            line = word;
            lineLength = wordLength;
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

}  // namespace sl::reports
