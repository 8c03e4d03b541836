#pragma once
// The light markup of stored generative-text results (NoteMarkup): line-based
// headings, bullets, numbered items, rules, paragraphs and gaps, with **bold**
// and *italic* runs inside a line. Nothing else is interpreted: any other
// character, HTML included, is shown as the text it is.
//
// parseNoteMarkup is the pure reading of the text; renderNoteMarkup writes it
// through the escaping writer.
#include "ui/html.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace sl::billing {

struct MarkupSpan {
    enum class Style { Plain, Bold, Italic };
    Style style = Style::Plain;
    std::string text;  // asterisks of a bold/italic run removed

    bool operator==(const MarkupSpan&) const = default;
};

struct MarkupBlock {
    enum class Kind { Heading3, Heading2, Heading1, Bullet, Numbered, Rule, Paragraph, Gap };
    Kind kind = Kind::Gap;
    std::string number;  // Numbered: the digits, without the "."
    std::vector<MarkupSpan> spans;

    bool operator==(const MarkupBlock&) const = default;
};

// Splits the text at line feeds and classifies each trimmed line, tested in
// this order: "### ", "## ", "# " headings (small, medium, larger); "* " or
// "- " bullet; digits + "." + a white-space character, numbered item; "---"
// or "***", rule; any other non-empty line, a paragraph of the untrimmed
// line; an empty line, a gap.
std::vector<MarkupBlock> parseNoteMarkup(std::string_view text);

// Inline runs of one item text: at each position a "**…**" run (shortest,
// at least one character inside) is tried before a "*…*" run; unmatched
// asterisks stay as text.
std::vector<MarkupSpan> parseInlineMarkup(std::string_view text);

// Writes the blocks as HTML (classes nm-*; bold <strong>, italic <em> in the
// muted ink). Every text goes through the writer's escaping.
void renderNoteMarkup(ui::Html& h, std::string_view text);

}  // namespace sl::billing
