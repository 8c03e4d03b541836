#include "ui/texts.hpp"

namespace sl::ui {

std::string Texts::fill(std::string_view key, const std::vector<std::pair<std::string, std::string>>& values) const {
    if (hasPluralArgument(get(key))) return fillCounted(key, values, {});
    std::string text(get(key));
    for (const auto& [name, value] : values) {
        std::string marker = "{" + name + "}";
        auto pos = text.find(marker);
        if (pos != std::string::npos) text.replace(pos, marker.size(), value);
    }
    return text;
}

std::string Texts::fillCounted(std::string_view key, const std::vector<std::pair<std::string, std::string>>& values,
                               const MessageCounts& counts) const {
    return formatMessage(get(key), values, counts, m_code, m_plural);
}

}  // namespace sl::ui
