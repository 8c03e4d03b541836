// The checks of the local server and the browser-mode services.
#include "server/browser_services.hpp"
#include "server/security.hpp"
#include "ui/page_events.hpp"

#include <gtest/gtest.h>

namespace sl::server {
namespace {

TEST(Security, TokenIs256RandomBits) {
    auto a = randomToken(), b = randomToken();
    EXPECT_EQ(a.size(), 64u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
}

TEST(Security, ConstantTimeEquals) {
    EXPECT_TRUE(constantTimeEquals("abc", "abc"));
    EXPECT_FALSE(constantTimeEquals("abc", "abd"));
    EXPECT_FALSE(constantTimeEquals("abc", "abcd"));
    EXPECT_FALSE(constantTimeEquals("", "a"));
}

TEST(Security, HostMustBeOurLoopbackOrigin) {
    EXPECT_TRUE(hostAllowed("127.0.0.1:8080", 8080));
    EXPECT_TRUE(hostAllowed("localhost:8080", 8080));
    for (auto bad : {"127.0.0.1:8081", "127.0.0.1", "evil.example:8080", "localhost.evil.example:8080",
                     "[::1]:8080", "", "127.0.0.1:8080.evil"})
        EXPECT_FALSE(hostAllowed(bad, 8080)) << bad;
}

TEST(Security, SameOriginForStateChanges) {
    EXPECT_TRUE(sameOriginRequest("http://127.0.0.1:5000", "", 5000));
    EXPECT_TRUE(sameOriginRequest("http://localhost:5000", "same-origin", 5000));
    EXPECT_TRUE(sameOriginRequest("", "same-origin", 5000));
    EXPECT_FALSE(sameOriginRequest("http://evil.example", "cross-site", 5000));
    EXPECT_FALSE(sameOriginRequest("http://127.0.0.1:5001", "same-origin", 5000));  // Origin wins
    EXPECT_FALSE(sameOriginRequest("null", "", 5000));
    EXPECT_FALSE(sameOriginRequest("", "same-site", 5000));
    EXPECT_FALSE(sameOriginRequest("", "", 5000));
}

TEST(Security, CookieValue) {
    EXPECT_EQ(cookieValue("a=1; sl_session_80=tok; b=2", "sl_session_80"), "tok");
    EXPECT_EQ(cookieValue("sl_session_80=tok", "sl_session_80"), "tok");
    EXPECT_FALSE(cookieValue("xsl_session_80=tok", "sl_session_80"));
    EXPECT_FALSE(cookieValue("", "sl_session_80"));
}

TEST(BrowserServices, SchemesAndDownloads) {
    for (auto ok : {"https://wa.me/1", "HTTP://x", "mailto:a@b.c", "tel:+1"}) EXPECT_TRUE(externalSchemeAllowed(ok)) << ok;
    for (auto bad : {"javascript:alert(1)", "file:///etc/passwd", "data:text/html,x", "nocolon"})
        EXPECT_FALSE(externalSchemeAllowed(bad)) << bad;

    BrowserServices s;
    ui::PageEvents events;
    {
        ui::ScopedPageEvents scope(events);
        ASSERT_TRUE(s.saveText("\xEF\xBB\xBFname\n", "clients.csv").value());
        EXPECT_FALSE(s.openExternal("javascript:alert(1)").has_value());
        EXPECT_TRUE(s.openExternal("https://example.org").has_value());
    }
    ASSERT_EQ(events.list().size(), 2u);
    auto url = events.list()[0].value;
    ASSERT_TRUE(url.starts_with("/download/"));
    auto d = s.take(url.substr(10));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->bytes, "\xEF\xBB\xBFname\n");
    EXPECT_EQ(d->contentType, "text/csv; charset=utf-8");
    EXPECT_FALSE(s.take(url.substr(10)));  // once only
    EXPECT_EQ(events.list()[1].kind, ui::PageEvent::Kind::OpenWindow);
}

TEST(BrowserServices, ContentDispositionIsHeaderSafe) {
    EXPECT_EQ(contentDisposition("report.pdf"), "attachment; filename=\"report.pdf\"; filename*=UTF-8''report.pdf");
    auto v = contentDisposition("a\"b\r\n/c;é.pdf");
    EXPECT_EQ(v.find('\r'), std::string::npos);
    EXPECT_EQ(v.find('\n'), std::string::npos);
    EXPECT_NE(v.find("filename*=UTF-8''abc%C3%A9.pdf"), std::string::npos) << v;
}

}  // namespace
}  // namespace sl::server
