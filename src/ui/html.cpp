#include "ui/html.hpp"

namespace sl::ui {

void escapeInto(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        // NUL has no business in a page and some parsers stop at it.
        case '\0': out += "&#xFFFD;"; break;
        default: out += c;
        }
    }
}

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    escapeInto(out, text);
    return out;
}

void Html::attrs(Attrs list) {
    for (const Attr& a : list) {
        if (!a.on) continue;
        m_out += ' ';
        // Attribute names are always literals in our views; still refuse
        // anything that could close the tag should one ever be computed.
        for (char c : a.name) {
            if (c == ' ' || c == '>' || c == '"' || c == '\'' || c == '=' || c == '/' || c == '<') continue;
            m_out += c;
        }
        if (a.flag) continue;
        m_out += "=\"";
        escapeInto(m_out, a.value);
        m_out += '"';
    }
}

Html& Html::open(std::string_view tag, Attrs list) {
    m_out += '<';
    m_out += tag;
    attrs(list);
    m_out += '>';
    return *this;
}

Html& Html::open(std::string_view tag, Attrs a, Attrs b) {
    m_out += '<';
    m_out += tag;
    attrs(a);
    attrs(b);
    m_out += '>';
    return *this;
}

Html& Html::close(std::string_view tag) {
    m_out += "</";
    m_out += tag;
    m_out += '>';
    return *this;
}

Html& Html::empty(std::string_view tag, Attrs list) { return open(tag, list); }

Html& Html::leaf(std::string_view tag, Attrs list, std::string_view content) {
    open(tag, list);
    escapeInto(m_out, content);
    return close(tag);
}

Html& Html::element(std::string_view tag, Attrs list, const std::function<void()>& body) {
    open(tag, list);
    if (body) body();
    return close(tag);
}

Html& Html::text(std::string_view content) {
    escapeInto(m_out, content);
    return *this;
}

Html& Html::raw(std::string_view trustedMarkup) {
    m_out += trustedMarkup;
    return *this;
}

}  // namespace sl::ui
