#include "i18n/placeholders.hpp"

namespace sl::i18n {

std::string fillPlaceholders(std::string text, std::span<const Placeholder> values) {
    std::string marker;
    for (const auto& [name, value] : values) {
        marker.assign("{").append(name).append("}");
        auto pos = text.find(marker);
        if (pos != std::string::npos) text.replace(pos, marker.size(), value);
    }
    return text;
}

std::string fillPlaceholders(std::string text, std::initializer_list<Placeholder> values) {
    return fillPlaceholders(std::move(text), std::span<const Placeholder>(values.begin(), values.size()));
}

}  // namespace sl::i18n
