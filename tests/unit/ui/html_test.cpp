// The HTML writer escapes every text and attribute value; only the explicitly
// named raw calls pass markup through.
#include "ui/currency.hpp"
#include "ui/dialog.hpp"
#include "ui/html.hpp"
#include "ui/page_events.hpp"
#include "ui/texts.hpp"

#include <gtest/gtest.h>

namespace sl::ui {
namespace {

TEST(Html, EscapesTextAndAttributeValues) {
    // The NUL case passes an explicit length of 3, because a string built from the bare literal
    // would stop at "a" and never reach the replacement by &#xFFFD;.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"Tom & \"Jerry\"", "Tom &amp; &quot;Jerry&quot;"},
        {"it's", "it&#39;s"},
        {"\" onmouseover=\"x", "&quot; onmouseover=&quot;x"},
        {std::string("a\0b", 3), "a&#xFFFD;b"},
        {"Çağrı — ♈︎", "Çağrı — ♈︎"},  // UTF-8 passes untouched
    };
    for (const auto& c : cases) {
        Html h;
        // The same value goes through the attribute path and the text path, so both must escape
        // alike, quotes included.
        h.leaf("p", {{"title", c.in}}, c.in);
        EXPECT_EQ(h.str(), "<p title=\"" + c.out + "\">" + c.out + "</p>") << c.in;
    }
}

TEST(Html, FlagsAndConditionalAttributes) {
    Html h;
    // A true flag writes the bare name without a value, while a false flag or a false third member
    // drops the attribute altogether.
    h.empty("input", {{"name", "x"}, flag("checked", true), flag("disabled", false), {"class", "on", false}});
    EXPECT_EQ(h.str(), "<input name=\"x\" checked>");
}

TEST(Html, AttributeNamesCannotBreakOutOfTheTag) {
    Html h;
    std::string evil = "x\"><script>";
    h.empty("div", {{evil, "v"}});
    // Only the absence of an opened tag is checked, so the writer stays free in how it treats the
    // bad name.
    EXPECT_EQ(h.str().find("<script"), std::string::npos) << h.str();
}

TEST(Html, RawIsTheOnlyWayToMarkup) {
    Html h;
    h.text("<b>").raw("<b>").trustedSvg("<svg/>");
    EXPECT_EQ(h.str(), "&lt;b&gt;<b><svg/>");
}

TEST(Html, DialogEscapesItsTitleAndCarriesItsId) {
    // A missing key comes back as the key itself, so finding "Close" and "Enlarge" below shows
    // that the labels were looked up in this table.
    Texts t("en", std::make_shared<TextTable>(TextTable{{"dialogClose", "Close"}, {"chartEnlarge", "Enlarge"}}));
    Html h;
    DialogModel m;
    m.id = "x";
    m.title = "<img src=x onerror=1>";
    m.enlargeable = true;
    renderDialog(h, m, t, [&] { h.text("body"); });
    const auto& s = h.str();
    EXPECT_EQ(s.find("<img"), std::string::npos);
    EXPECT_NE(s.find("&lt;img src=x onerror=1&gt;"), std::string::npos);
    EXPECT_NE(s.find("id=\"dialog-x\""), std::string::npos);
    EXPECT_NE(s.find(">Close</button>"), std::string::npos);
    EXPECT_NE(s.find(">Enlarge</button>"), std::string::npos);
    EXPECT_NE(s.find("title=\"Enlarge\""), std::string::npos) << "the enlarge button's tooltip";
    // This is a substring match, so class and hx-post must stay adjacent and in this order.
    EXPECT_NE(s.find("class=\"dialog-backdrop\" hx-post=\"/act/shell/close-dialog\""), std::string::npos);
}

TEST(Texts, FillsFirstOccurrenceInCallersOrderAndKeepsUnknownPlaceholders) {
    Texts t("tr", std::make_shared<TextTable>(TextTable{
                      {"packageRemaining", "{total} seanstan {n} kaldı"},
                      {"twice", "{n} and {n} {other}"},
                  }));
    // Placeholders are matched by name, not position: "n" is listed first although {total} comes
    // first in the text.
    EXPECT_EQ(t.fill("packageRemaining", {{"n", "2"}, {"total", "5"}}), "5 seanstan 2 kaldı");
    // One pair fills one occurrence, so the second {n} stays, as does {other}, which has no value.
    EXPECT_EQ(t.fill("twice", {{"n", "1"}}), "1 and {n} {other}");
    EXPECT_EQ(t.get("missingKey"), "missingKey");
    EXPECT_TRUE(t.turkish());
}

TEST(PageEvents, HeaderIsAsciiJson) {
    PageEvents e;
    e.alert("Kayıt başarılı! \"ok\"");
    e.download("/download/abc");
    auto json = e.headerJson();
    // The loop variable is unsigned because, where char is signed, UTF-8 bytes above 0x7F would be
    // negative and pass the comparison unnoticed.
    for (unsigned char c : json) EXPECT_LT(c, 0x80) << json;
    EXPECT_NE(json.find("\"sl:events\""), std::string::npos);
    EXPECT_NE(json.find("Kay\\u0131t"), std::string::npos);
    EXPECT_NE(json.find("\\\"ok\\\""), std::string::npos);
}

TEST(PageEvents, ConfirmCarriesTheConfirmingActionAndItsSource) {
    PageEvents e;
    e.alert("a");
    e.confirm("Wipe?", "/act/backup/restore", "backup-file");
    // The whole text is compared: entries keep the order of the calls, while keys inside each
    // object are sorted, so "action" precedes "kind".
    EXPECT_EQ(e.headerJson(),
              R"({"sl:events":{"list":[{"kind":"alert","value":"a"},)"
              R"({"action":"/act/backup/restore","kind":"confirm","source":"backup-file","value":"Wipe?"}]}})");
}

TEST(Currency, SelectorKeepsAnUnknownStoredSymbol) {
    // The count is pinned, so adding or removing a currency means changing this number too.
    EXPECT_EQ(currencyList().size(), 18u);
    Html h;
    // A symbol outside the list gets a selected option of its own, labelled with the symbol alone;
    // a listed one also shows its code.
    renderCurrencySelect(h, "cur", "XYZ");
    EXPECT_NE(h.str().find("<option value=\"XYZ\" selected>XYZ</option>"), std::string::npos);
    Html g;
    renderCurrencySelect(g, "cur", "€");
    EXPECT_NE(g.str().find("<option value=\"€\" selected>€ · EUR</option>"), std::string::npos);
}

}  // namespace
}  // namespace sl::ui
