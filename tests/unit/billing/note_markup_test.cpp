// The note markup of stored generative-text results: line kinds, inline runs,
// and that nothing but the listed markup is ever interpreted.
#include "billing/note_markup.hpp"

#include <gtest/gtest.h>

using namespace sl::billing;
using K = MarkupBlock::Kind;
using S = MarkupSpan::Style;

namespace {
std::string render(std::string_view text) {
    sl::ui::Html h;
    renderNoteMarkup(h, text);
    return h.take();
}
std::string renderLine(std::string_view text) {
    std::string html = render(text);
    // Drop the wrapper <div class="note-markup"> … </div>.
    auto open = html.find('>');
    return html.substr(open + 1, html.size() - open - 1 - 6);
}
}  // namespace

TEST(NoteMarkup, LineKinds) {
    struct Case {
        const char* line;
        std::string html;
    };
    const Case cases[] = {
        {"### Small", R"(<h5 class="nm-h3">Small</h5>)"},
        {"## Medium", R"(<h4 class="nm-h2">Medium</h4>)"},
        {"# Large", R"(<h3 class="nm-h1">Large</h3>)"},
        {"  ## Indented heading  ", R"(<h4 class="nm-h2">Indented heading</h4>)"},
        {"#NoSpace", R"(<p class="nm-p">#NoSpace</p>)"},
        {"#### Four", R"(<p class="nm-p">#### Four</p>)"},
        {"* Bullet", R"(<div class="nm-item"><span class="nm-mark">•</span><span>Bullet</span></div>)"},
        {"- Dash", R"(<div class="nm-item"><span class="nm-mark">•</span><span>Dash</span></div>)"},
        {"1. First", R"(<div class="nm-item"><span class="nm-mark">1.</span><span>First</span></div>)"},
        {"12.\tTwelfth", R"(<div class="nm-item"><span class="nm-mark">12.</span><span>Twelfth</span></div>)"},
        {"3.5 percent", R"(<p class="nm-p">3.5 percent</p>)"},
        {"2024. was a year", R"(<div class="nm-item"><span class="nm-mark">2024.</span><span>was a year</span></div>)"},
        {"---", R"(<hr class="nm-rule">)"},
        {"***", R"(<hr class="nm-rule">)"},
        {" --- ", R"(<hr class="nm-rule">)"},
        {"----", R"(<p class="nm-p">----</p>)"},
        {"", R"(<div class="nm-gap"></div>)"},
        {"   ", R"(<div class="nm-gap"></div>)"},
        {"Plain text", R"(<p class="nm-p">Plain text</p>)"},
        // A paragraph keeps the untrimmed line.
        {"  indented", R"(<p class="nm-p">  indented</p>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(renderLine(c.line), c.html);
    }
}

TEST(NoteMarkup, InlineRunsShortestMatchDoubleFirst) {
    struct Case {
        const char* text;
        std::vector<MarkupSpan> spans;
    };
    const Case cases[] = {
        {"a **bold** b", {{S::Plain, "a "}, {S::Bold, "bold"}, {S::Plain, " b"}}},
        {"*it* and **b**", {{S::Italic, "it"}, {S::Plain, " and "}, {S::Bold, "b"}}},
        {"**one** **two**", {{S::Bold, "one"}, {S::Plain, " "}, {S::Bold, "two"}}},
        {"*a* *b*", {{S::Italic, "a"}, {S::Plain, " "}, {S::Italic, "b"}}},
        {"2 * 3 = 6", {{S::Plain, "2 * 3 = 6"}}},
        {"lone * star", {{S::Plain, "lone * star"}}},
        {"**", {{S::Plain, "**"}}},
        {"****", {{S::Italic, "*"}, {S::Plain, "*"}}},  // no bold with an empty inside
        {"**unclosed *x*", {{S::Italic, "*unclosed "}, {S::Plain, "x*"}}},  // no closing pair: single run from 0
        {"no markup", {{S::Plain, "no markup"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseInlineMarkup(c.text), c.spans);
    }
}

TEST(NoteMarkup, BoldAndItalicRenderWithoutAsterisks) {
    EXPECT_EQ(renderLine("- **Key:** *gently*"),
              R"(<div class="nm-item"><span class="nm-mark">•</span><span><strong>Key:</strong> )"
              R"(<em class="nm-em">gently</em></span></div>)");
}

TEST(NoteMarkup, EverythingIsEscapedAndNothingElseInterpreted) {
    const std::string html = render(
        "# <img src=x onerror=alert(1)>\n"
        "**<script>alert('x')</script>**\n"
        "* [link](javascript:alert(1)) & `code` <b>b</b>\n"
        "1. \"quoted\" 'single'");
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_EQ(html.find("<a "), std::string::npos);
    EXPECT_NE(html.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
    EXPECT_NE(html.find("<strong>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;</strong>"), std::string::npos) << html;
    EXPECT_NE(html.find("[link](javascript:alert(1)) &amp; `code` &lt;b&gt;b&lt;/b&gt;"), std::string::npos);
    EXPECT_NE(html.find("&quot;quoted&quot;"), std::string::npos);
}

TEST(NoteMarkup, SplitsAtLineFeedsOnly) {
    auto blocks = parseNoteMarkup("# T\n\n- a\r\n2. b");
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].kind, K::Heading1);
    EXPECT_EQ(blocks[1].kind, K::Gap);
    EXPECT_EQ(blocks[2].kind, K::Bullet);
    EXPECT_EQ(blocks[2].spans, (std::vector<MarkupSpan>{{S::Plain, "a"}}));  // the CR goes with the trim
    EXPECT_EQ(blocks[3].kind, K::Numbered);
    EXPECT_EQ(blocks[3].number, "2");
}
