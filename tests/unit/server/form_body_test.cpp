// The streaming form reader and the refusal log of the local server.
#include "server/form_body.hpp"
#include "server/refusal_log.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace sl::server {
namespace {

using Fields = std::multimap<std::string, std::string>;

Fields parseWhole(std::string_view body, std::size_t limit = 1 << 20) {
    FormBodyParser p(limit);
    p.feed(body);
    return p.finish();
}

// The same body cut into pieces of every size gives the same fields: the
// network may split anywhere, also inside "%C3%A7".
TEST(FormBody, AnySplitGivesTheSameFields) {
    const std::string body = "name=Ay%C5%9Fe+Y%C4%B1lmaz&notes=a%26b%3Dc%0A%25&tag=x&tag=y&empty=&flag";
    const Fields whole = parseWhole(body);
    for (std::size_t step = 1; step <= body.size(); ++step) {
        FormBodyParser p(1 << 20);
        for (std::size_t i = 0; i < body.size(); i += step) p.feed(std::string_view(body).substr(i, step));
        EXPECT_EQ(p.finish(), whole) << "step " << step;
    }
    EXPECT_EQ(whole.find("name")->second, "Ayşe Yılmaz");
    EXPECT_EQ(whole.find("notes")->second, "a&b=c\n%");
    EXPECT_EQ(whole.count("tag"), 2u);
    EXPECT_EQ(whole.find("empty")->second, "");
    EXPECT_EQ(whole.find("flag")->second, "");
}

TEST(FormBody, DecodingEdgeCases) {
    struct Case {
        std::string body;
        std::string value;
    } cases[] = {
        {"v=100%", "100%"},          // '%' at the very end stays
        {"v=%4", "%4"},              // one hex digit at the end stays
        {"v=%zz", "%zz"},            // not hex
        {"v=%4g", "%4g"},            // second digit not hex
        {"v=%41%42", "AB"},          // upper and
        {"v=%6a", "j"},              // lower case hex
        {"v=a=b", "a=b"},            // '=' inside a value is kept
        {"v=%00x", std::string("\0x", 2)},  // a NUL decodes (the store removes it)
        {"v=1+1", "1 1"},
        {"v=%2B", "+"},
    };
    for (const auto& c : cases) {
        auto f = parseWhole(c.body);
        ASSERT_EQ(f.count("v"), 1u) << c.body;
        EXPECT_EQ(f.find("v")->second, c.value) << c.body;
    }
    EXPECT_TRUE(parseWhole("").empty());
    EXPECT_TRUE(parseWhole("&&").empty());
}

// Both sides of the limit: exactly `limit` decoded bytes is accepted, one
// more names the field; an escape counts as the one byte it decodes to.
TEST(FormBody, FieldLimitNamesTheFirstFieldPastIt) {
    const std::size_t limit = 8;
    {
        FormBodyParser p(limit);
        p.feed("a=12345678&b=%41%41%41%41%41%41%41%41");
        auto f = p.finish();
        EXPECT_FALSE(p.tooLong());
        EXPECT_EQ(f.find("a")->second, "12345678");
        EXPECT_EQ(f.find("b")->second, "AAAAAAAA");
    }
    {
        FormBodyParser p(limit);
        p.feed("a=ok&notes=123456789&name=also-too-long");
        p.finish();
        ASSERT_TRUE(p.tooLong());
        EXPECT_EQ(*p.tooLong(), "notes");
    }
    {
        FormBodyParser p(limit);
        p.feed("averyveryverylongname=1");
        p.finish();
        ASSERT_TRUE(p.tooLong());
        EXPECT_EQ(*p.tooLong(), "averyver");
    }
}

TEST(RefusalLog, OneLinePerReasonPerIntervalWithTheCountLeftOut) {
    std::vector<std::string> lines;
    RefusalLog log(std::chrono::seconds(60), [&](std::string_view label, std::string_view line) {
        lines.push_back(std::string(label) + " " + std::string(line));
    });
    const auto t0 = RefusalLog::Clock::time_point{} + std::chrono::hours(1);
    for (int i = 0; i < 1000; ++i) log.note(Refusal::NoCookie, "GET", "/view/app", t0 + std::chrono::milliseconds(i));
    log.note(Refusal::BadHost, "GET", "/", t0);  // another reason has its own allowance
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Request refused: no valid session cookie (GET /view/app)");
    // Just inside the interval: still counted; at the interval: the next line.
    log.note(Refusal::NoCookie, "GET", "/x", t0 + std::chrono::seconds(60) - std::chrono::milliseconds(1));
    EXPECT_EQ(lines.size(), 2u);
    log.note(Refusal::NoCookie, "POST", "/act/a/b", t0 + std::chrono::seconds(60));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2],
              "Request refused: no valid session cookie (POST /act/a/b); 1000 more of these since the last line");
}

TEST(RefusalLog, PathIsCutAndControlCharactersReplaced) {
    EXPECT_EQ(loggablePath("/a\nb\x1b[31m"), "/a?b?[31m");
    EXPECT_EQ(loggablePath("/ü"), "/??");
    const std::string longPath(200, 'a');
    EXPECT_EQ(loggablePath(longPath), std::string(80, 'a') + "…");
}

}  // namespace
}  // namespace sl::server
