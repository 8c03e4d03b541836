#include "server/form_body.hpp"

namespace sl::server {

bool isUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        const std::size_t len = (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        const auto c1 = static_cast<unsigned char>(s[i + 1]);
        if (len == 2 && b < 0xC2) return false;
        if (len == 3 && ((b == 0xE0 && c1 < 0xA0) || (b == 0xED && c1 >= 0xA0))) return false;
        if (len == 4 && (b > 0xF4 || (b == 0xF0 && c1 < 0x90) || (b == 0xF4 && c1 >= 0x90))) return false;
        i += len;
    }
    return true;
}
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void FormBodyParser::put(char c) {
    std::string& target = m_inValue ? m_value : m_name;
    if (target.size() >= m_limit) {
        if (!m_over && !m_tooLong) m_tooLong = m_name;
        m_over = true;
        return;
    }
    target.push_back(c);
}

void FormBodyParser::endField() {
    // An escape cut short by the end of the field stays as typed.
    for (char c : m_escape) put(c);
    m_escape.clear();
    if (!m_name.empty() || m_inValue) m_fields.emplace(std::move(m_name), std::move(m_value));
    m_name.clear();
    m_value.clear();
    m_inValue = false;
    m_over = false;
}

void FormBodyParser::feed(std::string_view chunk) {
    for (char c : chunk) {
        if (!m_escape.empty()) {
            if (hexValue(c) >= 0) {
                if (m_escape.size() == 2) {
                    put(static_cast<char>(hexValue(m_escape[1]) * 16 + hexValue(c)));
                    m_escape.clear();
                } else {
                    m_escape.push_back(c);
                }
                continue;
            }
            // Not an escape after all: keep what was held, then look at c.
            for (char held : m_escape) put(held);
            m_escape.clear();
        }
        switch (c) {
        case '&': endField(); break;
        case '=':
            if (m_inValue) put(c);
            else m_inValue = true;
            break;
        case '+': put(' '); break;
        case '%': m_escape.push_back(c); break;
        default: put(c);
        }
    }
}

std::multimap<std::string, std::string> FormBodyParser::finish() {
    endField();
    return std::move(m_fields);
}

}  // namespace sl::server
