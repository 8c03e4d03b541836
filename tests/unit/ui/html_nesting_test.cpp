// The nesting helpers of the HTML writer, with the close() check that debug
// builds carry switched on (this test compiles the writer itself with it).
#include "ui/html.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace sl::ui {
namespace {

TEST(HtmlNesting, ScopedAndLambdaBodiesCloseWhatTheyOpen) {
    Html h;
    {
        auto list = h.scoped("ul", {{"class", "rows"}});
        for (const char* name : {"Ada", "<Bo>"}) {
            auto row = h.scoped("li");
            h.text(name);
        }
        h.with("li", {{"class", "last"}}, [&] { h.empty("br"); });
    }
    EXPECT_EQ(h.str(), R"(<ul class="rows"><li>Ada</li><li>&lt;Bo&gt;</li><li class="last"><br></li></ul>)");
}

TEST(HtmlNesting, CloseChecksTheElementThatIsOpen) {
    {
        Html h;
        h.open("div").open("span");
        EXPECT_THROW(h.close("div"), std::logic_error);  // crossed
    }
    {
        Html h;
        EXPECT_THROW(h.close("div"), std::logic_error);  // nothing open
    }
    {
        Html h;
        h.empty("input", {{"name", "x"}});  // a void element is never open
        h.open("p").close("p");
        EXPECT_EQ(h.str(), R"(<input name="x"><p></p>)");
    }
}

}  // namespace
}  // namespace sl::ui
