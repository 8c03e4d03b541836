#include "ui/links.hpp"

namespace sl::ui {

std::string encodeUriComponent(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos;
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string whatsappLink(std::string_view digits, std::string_view message) {
    std::string link = "https://wa.me/";
    link += digits;
    link += "?text=";
    link += encodeUriComponent(message);
    return link;
}

}  // namespace sl::ui
