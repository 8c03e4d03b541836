#include "reports/svg_page.hpp"

#include "wheel/svg_text.hpp"

namespace sl::reports {

using wheel::appendEscaped;
using wheel::appendNumber;

SvgPage::SvgPage() {
    m_out.reserve(32 * 1024);
    // xml:space="preserve": the two spaces inside position and aspect rows
    // are part of the design and must not collapse into one.
    m_out += "<svg xmlns=\"http://www.w3.org/2000/svg\" xml:space=\"preserve\" width=\"1240\" height=\"1754\" "
             "viewBox=\"0 0 1240 1754\"><rect width=\"1240\" height=\"1754\" fill=\"";
    m_out += kPaper;
    m_out += "\"/>";
}

void SvgPage::openText(double x, double y, const TextStyle& style) {
    m_out += "<text x=\"";
    appendNumber(m_out, x);
    m_out += "\" y=\"";
    appendNumber(m_out, y);
    m_out += "\" font-family=\"";
    appendEscaped(m_out, style.serif ? kSerifFonts : kSansFonts);
    m_out += "\" font-size=\"";
    appendNumber(m_out, style.size);
    m_out += "\" fill=\"";
    m_out += style.fill;
    m_out += '"';
    if (style.bold) m_out += " font-weight=\"700\"";
    if (style.anchor == Anchor::End) m_out += " text-anchor=\"end\"";
    m_out += '>';
}

void SvgPage::text(double x, double y, std::string_view content, const TextStyle& style) {
    openText(x, y, style);
    appendEscaped(m_out, content);
    m_out += "</text>";
}

void SvgPage::richText(double x, double y, std::string_view innerMarkup, const TextStyle& style) {
    openText(x, y, style);
    m_out += innerMarkup;
    m_out += "</text>";
}

void SvgPage::rule(double x1, double y, double x2, double width, std::string_view colour) {
    m_out += "<line x1=\"";
    appendNumber(m_out, x1);
    m_out += "\" y1=\"";
    appendNumber(m_out, y);
    m_out += "\" x2=\"";
    appendNumber(m_out, x2);
    m_out += "\" y2=\"";
    appendNumber(m_out, y);
    m_out += "\" stroke=\"";
    m_out += colour;
    m_out += "\" stroke-width=\"";
    appendNumber(m_out, width);
    m_out += "\"/>";
}

void SvgPage::raw(std::string_view markup) { m_out += markup; }

std::string SvgPage::finish() {
    m_out += "</svg>";
    return std::move(m_out);
}

std::string tspan(std::string_view content, std::string_view fill, bool bold, double size) {
    std::string out = "<tspan fill=\"";
    appendEscaped(out, fill);
    out += '"';
    if (bold) out += " font-weight=\"700\"";
    if (size > 0) {
        out += " font-size=\"";
        appendNumber(out, size);
        out += '"';
    }
    out += '>';
    appendEscaped(out, content);
    out += "</tspan>";
    return out;
}

std::string textGlyph(std::string_view glyph) {
    std::string out(glyph);
    if (!glyph.ends_with(kTextPresentation)) out += kTextPresentation;
    return out;
}

}  // namespace sl::reports
