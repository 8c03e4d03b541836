#include "ui/texts.hpp"

namespace sl::ui {

std::string Texts::fill(std::string_view key, const std::vector<std::pair<std::string, std::string>>& values) const {
    std::string text(get(key));
    for (const auto& [name, value] : values) {
        std::string marker = "{" + name + "}";
        auto pos = text.find(marker);
        if (pos != std::string::npos) text.replace(pos, marker.size(), value);
    }
    return text;
}

}  // namespace sl::ui
