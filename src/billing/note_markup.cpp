/*
 * Turns generated text into typed blocks and inline spans, then into HTML. renderNoteMarkup calls
 * parseNoteMarkup, which cuts the text into lines, picks a block kind for each and hands the
 * line's text to parseInlineMarkup for bold and italic runs. Nothing is carried from one line to
 * the next, so a run cannot cross a line feed.
 */
#include "billing/note_markup.hpp"

#include "billing/text.hpp"

namespace sl::billing {

namespace {

// substr clamps the length, so a text shorter than the prefix compares unequal instead of being
// read past its end.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Drops empty pieces and merges neighbouring plain text, so the result has no empty plain span and
// no two plain spans in a row.
void pushPlain(std::vector<MarkupSpan>& out, std::string_view text) {
    if (text.empty()) return;
    if (!out.empty() && out.back().style == MarkupSpan::Style::Plain) out.back().text += text;
    else out.push_back({MarkupSpan::Style::Plain, std::string(text)});
}

}  // namespace

// Text from plainStart up to i has been read but is not in a span yet; a found run flushes it
// first, which keeps the spans in text order. Runs do not nest: the inside of a run is copied as
// it is.
std::vector<MarkupSpan> parseInlineMarkup(std::string_view text) {
    std::vector<MarkupSpan> out;
    std::size_t plainStart = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '*') {
            ++i;
            continue;
        }
        // "**x…**": the closing pair is the first one after at least one inner character.
        if (i + 1 < text.size() && text[i + 1] == '*') {
            // In "**a**" the search starts at index 3 and finds the pair there; the inner text is
            // the one character at index 2, and reading goes on at 5.
            std::size_t close = text.find("**", i + 3);
            if (close != std::string_view::npos) {
                pushPlain(out, text.substr(plainStart, i - plainStart));
                out.push_back({MarkupSpan::Style::Bold, std::string(text.substr(i + 2, close - i - 2))});
                i = close + 2;
                plainStart = i;
                continue;
            }
        }
        // "*x…*": the first closing asterisk after at least one inner character.
        std::size_t close = text.find('*', i + 2);
        if (close != std::string_view::npos) {
            pushPlain(out, text.substr(plainStart, i - plainStart));
            out.push_back({MarkupSpan::Style::Italic, std::string(text.substr(i + 1, close - i - 1))});
            i = close + 1;
            plainStart = i;
            continue;
        }
        ++i;
    }
    pushPlain(out, text.substr(plainStart));
    return out;
}

// The loop ends after the last line, so empty text gives one Gap and a final line feed adds one
// too.
std::vector<MarkupBlock> parseNoteMarkup(std::string_view text) {
    std::vector<MarkupBlock> blocks;
    std::size_t pos = 0;
    while (true) {
        std::size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        std::string_view t = trimText(line);
        MarkupBlock b;
        using K = MarkupBlock::Kind;
        // Each marker includes its space and trimming comes first, so a lone "###" becomes a
        // paragraph and not an empty heading.
        if (startsWith(t, "### ")) {
            b = {K::Heading3, {}, parseInlineMarkup(t.substr(4))};
        } else if (startsWith(t, "## ")) {
            b = {K::Heading2, {}, parseInlineMarkup(t.substr(3))};
        } else if (startsWith(t, "# ")) {
            b = {K::Heading1, {}, parseInlineMarkup(t.substr(2))};
        } else if (startsWith(t, "* ") || startsWith(t, "- ")) {
            b = {K::Bullet, {}, parseInlineMarkup(t.substr(2))};
        } else {
            std::size_t d = 0;
            while (d < t.size() && isAsciiDigit(t[d])) ++d;
            // For "12. Rest", d is 2 and ws is the length of the white space after the dot, here
            // 1, so the item text starts at index 4. Without a digit, a dot or white space, ws is
            // 0 and the line is tested further.
            std::size_t ws = (d > 0 && d < t.size() && t[d] == '.') ? whiteSpaceAt(t, d + 1) : 0;
            if (ws > 0) {
                b = {K::Numbered, std::string(t.substr(0, d)), parseInlineMarkup(t.substr(d + 1 + ws))};
            } else if (t == "---" || t == "***") {
                b = {K::Rule, {}, {}};
            } else if (!t.empty()) {
                b = {K::Paragraph, {}, parseInlineMarkup(line)};
            } else {
                b = {K::Gap, {}, {}};
            }
        }
        blocks.push_back(std::move(b));
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return blocks;
}

namespace {

void renderSpans(ui::Html& h, const std::vector<MarkupSpan>& spans) {
    for (const auto& s : spans) {
        switch (s.style) {
            case MarkupSpan::Style::Plain: h.text(s.text); break;
            case MarkupSpan::Style::Bold: h.leaf("strong", {}, s.text); break;
            case MarkupSpan::Style::Italic: h.leaf("em", {{"class", "nm-em"}}, s.text); break;
        }
    }
}

}  // namespace

void renderNoteMarkup(ui::Html& h, std::string_view text) {
    h.open("div", {{"class", "note-markup"}});
    for (const auto& b : parseNoteMarkup(text)) {
        using K = MarkupBlock::Kind;
        switch (b.kind) {
            // Tags and classes count differently: "# " becomes an h3 and "### " an h5, while the
            // class names keep the level of the marker.
            case K::Heading3: h.element("h5", {{"class", "nm-h3"}}, [&] { renderSpans(h, b.spans); }); break;
            case K::Heading2: h.element("h4", {{"class", "nm-h2"}}, [&] { renderSpans(h, b.spans); }); break;
            case K::Heading1: h.element("h3", {{"class", "nm-h1"}}, [&] { renderSpans(h, b.spans); }); break;
            case K::Bullet:
                h.element("div", {{"class", "nm-item"}}, [&] {
                    h.leaf("span", {{"class", "nm-mark"}}, "•");
                    h.element("span", {}, [&] { renderSpans(h, b.spans); });
                });
                break;
            case K::Numbered:
                h.element("div", {{"class", "nm-item"}}, [&] {
                    h.leaf("span", {{"class", "nm-mark"}}, b.number + ".");
                    h.element("span", {}, [&] { renderSpans(h, b.spans); });
                });
                break;
            case K::Rule: h.empty("hr", {{"class", "nm-rule"}}); break;
            case K::Paragraph: h.element("p", {{"class", "nm-p"}}, [&] { renderSpans(h, b.spans); }); break;
            case K::Gap: h.leaf("div", {{"class", "nm-gap"}}, ""); break;
        }
    }
    h.close("div");
}

}  // namespace sl::billing
