#include "ui/html.hpp"

#include <stdexcept>

// The nesting check costs a push per element: debug builds (and the test that
// asks for it) only.
#if !defined(NDEBUG) || defined(SL_HTML_CHECK_NESTING)
#define SL_HTML_NESTING 1
#else
#define SL_HTML_NESTING 0
#endif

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

void Html::pushOpen([[maybe_unused]] std::string_view tag) {
#if SL_HTML_NESTING
    m_open.emplace_back(tag);
#endif
}

Html& Html::open(std::string_view tag, Attrs list) {
    pushOpen(tag);
    m_out += '<';
    m_out += tag;
    attrs(list);
    m_out += '>';
    return *this;
}

Html& Html::open(std::string_view tag, Attrs a, Attrs b) {
    pushOpen(tag);
    m_out += '<';
    m_out += tag;
    attrs(a);
    attrs(b);
    m_out += '>';
    return *this;
}

Html& Html::close(std::string_view tag) {
#if SL_HTML_NESTING
    if (m_open.empty() || m_open.back() != tag)
        throw std::logic_error("Html: </" + std::string(tag) + "> closes " +
                               (m_open.empty() ? std::string("nothing") : "<" + m_open.back() + ">"));
    m_open.pop_back();
#endif
    m_out += "</";
    m_out += tag;
    m_out += '>';
    return *this;
}

Html& Html::empty(std::string_view tag, Attrs list) {
    // A void element has no end tag: it never joins the open ones.
    m_out += '<';
    m_out += tag;
    attrs(list);
    m_out += '>';
    return *this;
}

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
