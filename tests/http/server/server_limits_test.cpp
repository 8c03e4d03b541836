// The local server's limits over real sockets: long form fields, bodies past
// the limit, the message a refused action carries, two Host headers, the
// refusal log, read time-outs and idle connections that must not starve the
// page.
#include "server/local_server.hpp"
#include "store/diag_log.hpp"
#include "workspace/actions.hpp"
#include "workspace/field_checks.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace sl {
namespace {

namespace fs = std::filesystem;
using workspace::WorkspaceState;

constexpr std::size_t kFieldLimit = 1u << 20;  // 1 MB for these tests
// Has to stay above three times the field limit: percent-encoding turns each byte into three, so a
// full 1 MB field needs 3 MB of body.
constexpr std::size_t kBodyLimit = 4u << 20;

class Limits : public ::testing::Test {
protected:
    workspace::Workspace ws;
    workspace::Screen screen;
    workspace::ActionRegistry actions;
    server::BrowserServices services;
    std::unique_ptr<server::LocalServer> server;
    int port = 0;
    std::string cookie;

    // Guards received and runs, which the handlers change while serving requests and the tests
    // read from their own thread.
    std::mutex mutex;
    std::map<std::string, std::string> received;
    int runs = 0;

    void SetUp() override {
        ws.edit([](WorkspaceState& s) {
            s.texts = ui::Texts("en", std::make_shared<ui::TextTable>(ui::TextTable{
                                          {"actionFailed", "That did not work."},
                                          {"fieldTooLong", "“{field}” is too long: at most {limit}."},
                                          {"formTooLong", "This form is too long: at most {limit}."},
                                          {"fieldInvalidWholeNumber", "“{field}” must be a whole number from {min} to {max}."},
                                      }));
        });
        actions.add("test", "echo", [this](workspace::ActionContext& cx) {
            std::lock_guard l(mutex);
            ++runs;
            for (auto name : {"notes", "name"}) received[name] = cx.form.get(name);
            cx.noRerender();
        });
        actions.add("test", "bad", [](workspace::ActionContext&) { throw workspace::BadRequest("bad index"); });
        actions.add("test", "fee", [this](workspace::ActionContext& cx) {
            const ui::Texts t = ws.read([](const WorkspaceState& s) { return s.texts; });
            workspace::requireWholeNumber(t, "fee", cx.form.get("fee"), 0, workspace::kMaxStoredInteger);
            std::lock_guard l(mutex);
            ++runs;
            cx.noRerender();
        });
        actions.add("test", "bug", [](workspace::ActionContext&) { throw std::runtime_error("boom"); });
        actions.add("test", "say", [](workspace::ActionContext& cx) {
            cx.alert(cx.form.get("text"));
            cx.noRerender();
        });
        server = std::make_unique<server::LocalServer>(ws, screen, actions, services, &services);
        server::ServerOptions o;
        o.fieldLimit = kFieldLimit;
        o.bodyLimit = kBodyLimit;
        o.readTimeoutSeconds = 1;
        o.keepAliveSeconds = 1;
        port = *server->bind(o);
        server->start();
        cookie = "sl_session_" + std::to_string(port) + "=" + server->token();
    }

    httplib::Headers sameOrigin() {
        return {{"Cookie", cookie}, {"Origin", "http://127.0.0.1:" + std::to_string(port)}};
    }
    httplib::Client client() {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(30, 0);
        return c;
    }
    httplib::Result post(httplib::Client& c, const std::string& body) {
        return c.Post("/act/test/echo", sameOrigin(), body, "application/x-www-form-urlencoded");
    }
};

// A connected raw socket, for requests the HTTP client would not send.
int rawConnect(int port) {
    // The descriptor belongs to the caller, who has to close it. A failed connect closes it here
    // and gives -1.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string rawExchange(int port, const std::string& request) {
    int fd = rawConnect(port);
    EXPECT_GE(fd, 0);
    // MSG_NOSIGNAL turns a connection closed by the server into an error of send; otherwise
    // SIGPIPE could end the whole test program.
    EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    std::string answer;
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    // Reads until the headers are complete, the server closes, or 5 seconds pass without data. The
    // answer may therefore hold only part of the body.
    while (::poll(&p, 1, 5000) > 0) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        answer.append(buf, static_cast<std::size_t>(n));
        if (answer.find("\r\n\r\n") != std::string::npos) break;
    }
    ::close(fd);
    return answer;
}

// Percent-encodes every byte, as a browser does for non-ASCII text.
std::string encodeAll(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes have to be unsigned: as a signed char, 0xC3 would be negative and so would the
    // index from c >> 4. For "ç", the bytes C3 A7, the result is "%C3%A7".
    for (unsigned char c : text) {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

TEST_F(Limits, LongFieldsArriveWholeUpToTheLimit) {
    auto c = client();
    // Exactly the limit, in two-byte characters that the browser sends as
    // six bytes each ("%C3%A7"): 3 MB on the wire.
    std::string notes;
    while (notes.size() < kFieldLimit) notes += "ç";
    // The loop adds two bytes at a time, so it meets the limit exactly because the limit is even:
    // 524,288 characters make 1,048,576 bytes.
    ASSERT_EQ(notes.size(), kFieldLimit);
    auto r = post(c, "name=Ay%C5%9Fe&notes=" + encodeAll(notes));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    std::lock_guard l(mutex);
    // The field limit counts decoded bytes; the encoded form of this value is three times as long
    // as the limit.
    EXPECT_EQ(received["notes"], notes);
    EXPECT_EQ(received["name"], "Ayşe");
}

TEST_F(Limits, ChunkedBodiesAreReadToo) {
    auto c = client();
    const std::string body = "notes=" + std::string(100'000, 'x');
    auto r = c.Post("/act/test/echo", sameOrigin(),
                    [&](std::size_t offset, httplib::DataSink& sink) {
                        // 1000-byte pieces, no Content-Length: chunked transfer.
                        if (offset < body.size()) {
                            // The body is 100,006 bytes with its "notes=", so there are 100 full
                            // pieces and a last one of 6 bytes; min keeps that one from reading
                            // past the end.
                            sink.write(body.data() + offset, std::min<std::size_t>(1000, body.size() - offset));
                        }
                        // Ends the body in the same call that wrote the last piece, here at offset
                        // 100,000.
                        if (offset + 1000 >= body.size()) sink.done();
                        return true;
                    },
                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    std::lock_guard l(mutex);
    EXPECT_EQ(received["notes"].size(), 100'000u);
}

TEST_F(Limits, AFieldPastTheLimitIsNamedAndNothingRuns) {
    auto c = client();
    // One byte over the field limit but far below the body limit, so it is the field that gets
    // refused.
    auto r = post(c, "name=x&notes=" + std::string(kFieldLimit + 1, 'a'));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413);
    EXPECT_EQ(r->get_header_value("SL-Alert"), "1");
    EXPECT_EQ(r->get_header_value("SL-Field"), "notes");
    // {limit} is filled in, but {field} is left standing. The field's name travels in SL-Field, so
    // the reader of the answer can put its own label there.
    EXPECT_EQ(r->body, "“{field}” is too long: at most 1 MB.");
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    // The same connection serves the next request: the body was read to its end.
    auto next = post(c, "notes=short");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
    std::lock_guard l(mutex);
    // Only the short post ran; the refused one never reached the handler.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(received["notes"], "short");
}

// A chosen file comes as multipart/form-data: its part may be longer than a
// field (up to the body limit), the other parts keep the field limit.
TEST_F(Limits, AChosenFileArrivesWholePastTheFieldLimit) {
    auto c = client();
    const std::string file(kFieldLimit + 1, 'f');
    // The third value is the file name. It makes "notes" a file, while the empty one leaves "name"
    // an ordinary field.
    httplib::MultipartFormDataItems items = {{"notes", file, "backup.json", "application/json"},
                                             {"name", "Ayşe", "", ""}};
    auto r = c.Post("/act/test/echo", sameOrigin(), items);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    std::lock_guard l(mutex);
    EXPECT_EQ(received["notes"], file);
    EXPECT_EQ(received["name"], "Ayşe");
}

TEST_F(Limits, AMultipartFieldPastTheLimitIsNamed) {
    auto c = client();
    // The same length as the file in the test before, but without a file name, so the field limit
    // applies.
    httplib::MultipartFormDataItems items = {{"name", std::string(kFieldLimit + 1, 'n'), "", ""}};
    auto r = c.Post("/act/test/echo", sameOrigin(), items);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413);
    EXPECT_EQ(r->get_header_value("SL-Field"), "name");
    // A field of exactly the limit is still accepted; the refusal starts one byte later.
    httplib::MultipartFormDataItems exactly = {{"name", std::string(kFieldLimit, 'n'), "", ""}};
    auto ok = client().Post("/act/test/echo", sameOrigin(), exactly);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    std::lock_guard l(mutex);
    EXPECT_EQ(runs, 1);
}

TEST_F(Limits, ABodyPastTheLimitIsRefusedWithAMessage) {
    // Declared length past the limit, and a chunked body that grows past it.
    auto c = client();
    // With "a=" in front the body is 4,194,306 bytes, two over the limit. The one field is also
    // too long by itself, yet the message has to be the one about the form.
    const std::string big = "a=" + std::string(kBodyLimit, 'b');
    auto r = post(c, big);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413);
    EXPECT_EQ(r->get_header_value("SL-Alert"), "1");
    EXPECT_EQ(r->body, "This form is too long: at most 4 MB.");

    auto c2 = client();
    auto chunked = c2.Post("/act/test/echo", sameOrigin(),
                           [&](std::size_t offset, httplib::DataSink& sink) {
                               // Here the end is announced in a call of its own, after the offset
                               // has reached the size.
                               if (offset < big.size()) {
                                   sink.write(big.data() + offset, std::min<std::size_t>(65536, big.size() - offset));
                               } else {
                                   sink.done();
                               }
                               return true;
                           },
                           "application/x-www-form-urlencoded");
    // The server may close before the client finished sending; either way
    // nothing ran.
    if (chunked) {
        EXPECT_EQ(chunked->status, 413);
    }
    std::lock_guard l(mutex);
    EXPECT_EQ(runs, 0);
}

TEST_F(Limits, RefusedActionsCarryAMessageForThePerson) {
    auto c = client();
    // A refusal by the action, an unexpected exception and an action that does not exist. All
    // three give the same general text, so neither "bad index" nor "boom" reaches the person.
    struct Case {
        const char* path;
        int status;
    } cases[] = {{"/act/test/bad", 400}, {"/act/test/bug", 500}, {"/act/test/none", 404}};
    for (const auto& k : cases) {
        auto r = c.Post(k.path, sameOrigin(), "a=1", "application/x-www-form-urlencoded");
        ASSERT_TRUE(r) << k.path;
        EXPECT_EQ(r->status, k.status) << k.path;
        EXPECT_EQ(r->get_header_value("SL-Alert"), "1") << k.path;
        EXPECT_EQ(r->body, "That did not work.") << k.path;
        EXPECT_FALSE(r->has_header("SL-Field"));
    }
    // Not a form: refused with the same message.
    auto json = c.Post("/act/test/echo", sameOrigin(), "{}", "application/json");
    ASSERT_TRUE(json);
    EXPECT_EQ(json->status, 415);
    // Outside /act the refusals stay bare.
    auto bare = c.Get("/", {{"Host", "evil.example"}});
    EXPECT_EQ(bare->body, "Forbidden");
    EXPECT_FALSE(bare->has_header("SL-Alert"));
}

TEST_F(Limits, AValueRefusedBeforeWritingNamesItsField) {
    auto c = client();
    // One more than the largest stored integer, a fraction, a negative number, an exponent form
    // and an empty value. Each has to be refused, not rounded or cut.
    for (std::string fee : {"2147483648", "12.5", "-1", "1e3", ""}) {
        auto r = c.Post("/act/test/fee", sameOrigin(), "fee=" + fee, "application/x-www-form-urlencoded");
        ASSERT_TRUE(r) << fee;
        EXPECT_EQ(r->status, 400) << fee;
        EXPECT_EQ(r->get_header_value("SL-Alert"), "1");
        EXPECT_EQ(r->get_header_value("SL-Field"), "fee");
        // The allowed range is filled in by the server, while {field} again stays for the page to
        // replace.
        EXPECT_EQ(r->body, "“{field}” must be a whole number from 0 to 2147483647.");
    }
    auto ok = c.Post("/act/test/fee", sameOrigin(), "fee=2147483647", "application/x-www-form-urlencoded");
    EXPECT_EQ(ok->status, 200);
    std::lock_guard l(mutex);
    // The five refused values stopped at the check; only 2147483647, the upper end of the range,
    // got through.
    EXPECT_EQ(runs, 1);
}

// Bytes that are not UTF-8 in a field are refused with the field named and
// nothing run (the database would refuse them later, unseen); text is served.
TEST_F(Limits, AFieldThatIsNotTextIsRefusedAndNamed) {
    struct Case {
        const char* body;
        int status;
    };
    for (const Case c : {Case{"notes=caf%E9", 400}, Case{"name=a&notes=%ED%A0%80", 400}, Case{"notes=%C0%AF", 400},
                         Case{"notes=%EF%BF%BE", 200}, Case{"notes=caf%C3%A9+%F0%9F%8C%99", 200}}) {
        auto c2 = client();
        const int before = runs;
        auto r = post(c2, c.body);
        ASSERT_TRUE(r) << c.body;
        EXPECT_EQ(r->status, c.status) << c.body;
        if (c.status == 400) {
            EXPECT_EQ(r->get_header_value("SL-Field"), "notes") << c.body;
            EXPECT_EQ(r->get_header_value("SL-Alert"), "1") << c.body;
            EXPECT_EQ(runs, before) << c.body;
        }
    }
}

// A long alert travels in the body (a browser refuses an answer whose
// headers are too large); a short one stays in its header.
TEST_F(Limits, LongPageEventsTravelInTheBody) {
    auto c = client();
    auto shortOne = c.Post("/act/test/say", sameOrigin(), "text=Saved", "application/x-www-form-urlencoded");
    ASSERT_TRUE(shortOne);
    EXPECT_NE(shortOne->get_header_value("HX-Trigger-After-Settle").find("Saved"), std::string::npos);
    EXPECT_FALSE(shortOne->has_header("SL-Events"));

    const std::string text = std::string(300'000, 'x') + "</template><b>&";
    auto longOne = c.Post("/act/test/say", sameOrigin(), "text=" + encodeAll(text), "application/x-www-form-urlencoded");
    ASSERT_TRUE(longOne);
    EXPECT_EQ(longOne->status, 200);
    EXPECT_FALSE(longOne->has_header("HX-Trigger-After-Settle"));
    EXPECT_EQ(longOne->get_header_value("SL-Events"), "body");
    const std::string& body = longOne->body;
    const auto open = body.find("<template id=\"sl-events\">");
    ASSERT_NE(open, std::string::npos);
    const auto start = open + std::string("<template id=\"sl-events\">").size();
    const auto end = body.find("</template>", start);
    ASSERT_NE(end, std::string::npos) << "the text cannot end the element early";
    const auto events = nlohmann::json::parse(body.substr(start, end - start));
    EXPECT_EQ(events["sl:events"]["list"][0]["kind"], "alert");
    EXPECT_EQ(events["sl:events"]["list"][0]["value"], text);
}

TEST_F(Limits, TwoHostHeadersAreRefused) {
    const std::string p = std::to_string(port);
    const std::string one = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nCookie: " + cookie + "\r\nConnection: close\r\n\r\n";
    // The same request with one Host header succeeds first, so the refusals below can only come
    // from the second one.
    EXPECT_TRUE(rawExchange(port, one).starts_with("HTTP/1.1 200")) << rawExchange(port, one).substr(0, 40);
    // Even a second Host equal to the first is refused. It is written in lower case because header
    // names do not depend on case.
    for (std::string second : {"127.0.0.1:" + p, std::string("evil.example")}) {
        const std::string two = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nhost: " + second + "\r\nCookie: " +
                                cookie + "\r\nConnection: close\r\n\r\n";
        EXPECT_TRUE(rawExchange(port, two).starts_with("HTTP/1.1 400")) << second;
    }
}

TEST_F(Limits, EachRefusalReasonIsLoggedOnceWithoutTheToken) {
    // The process id keeps test programs that run side by side out of each other's log directory.
    const fs::path dir = fs::temp_directory_path() / ("sl-limits-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    store::setLogDirectory(dir);
    auto c = client();
    const std::string p = std::to_string(port);
    for (int i = 0; i < 50; ++i) c.Get("/view/app");                                           // no cookie
    c.Get("/?token=" + std::string(64, '0'));                                                 // wrong token
    // The cookie is valid here, so the refusal is due to the Host and is logged under a reason of
    // its own.
    for (int i = 0; i < 5; ++i) c.Get("/", {{"Cookie", cookie}, {"Host", "evil.example"}});   // bad Host
    c.Post("/act/test/echo", {{"Cookie", cookie}, {"Origin", "http://evil.example"}}, "a=1",
           "application/x-www-form-urlencoded");                                              // cross-site
    post(c, "notes=" + std::string(kFieldLimit + 1, 'a'));                                    // too large
    // Has to come before the file is read and the directory removed, so that later log lines do
    // not go there.
    store::setLogDirectory("/nonexistent-sl-dir");  // stop writing there
    std::ifstream in(dir / "starledger.log");
    std::stringstream all;
    all << in.rdbuf();
    const std::string log = all.str();
    fs::remove_all(dir);
    auto count = [&](const std::string& s) {
        std::size_t n = 0;
        for (auto pos = log.find(s); pos != std::string::npos; pos = log.find(s, pos + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Request refused: no valid session cookie (GET /view/app)"), 1u) << log;
    // The shorter text would match the lines of any path. One match in all means that the 50
    // requests without a cookie and the wrong token share one reason and one line.
    EXPECT_EQ(count("Request refused: no valid session cookie"), 1u) << log;  // the wrong token was counted
    EXPECT_EQ(count("Request refused: Host is not this server's loopback address (GET /)"), 1u) << log;
    EXPECT_EQ(count("Request refused: state change not from this server's own page (POST /act/test/echo)"), 1u) << log;
    EXPECT_EQ(count("Request refused: request body too large (POST /act/test/echo)"), 1u) << log;
    EXPECT_EQ(log.find(server->token()), std::string::npos);
    // The wrong token must not be in the log either, since a mistyped address could hold most of a
    // real one.
    EXPECT_EQ(log.find(std::string(64, '0')), std::string::npos);
}

TEST_F(Limits, AStalledClientIsCutOffByTheReadTimeout) {
    int fd = rawConnect(port);
    ASSERT_GE(fd, 0);
    // The request breaks off in the middle of a header's name, so the server is left waiting for
    // the rest.
    const std::string partial = "POST /act/test/echo HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nCoo";
    ::send(fd, partial.data(), partial.size(), MSG_NOSIGNAL);
    // Once a read has waited its second the server gives up on the request
    // (answering 400 or not) and closes the connection.
    char buf[4096];
    std::string answer;
    bool closed = false;
    pollfd p{fd, POLLIN, 0};
    // Ten seconds is ample against the one-second time-out. If nothing comes, poll returns 0, the
    // loop ends and closed stays false.
    while (::poll(&p, 1, 10'000) > 0) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // Zero is an orderly close and a negative value an error such as a reset; both count as
        // the server having let go.
        if (n <= 0) {
            closed = true;
            break;
        }
        answer.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_TRUE(closed) << "the server kept a stalled connection open";
    EXPECT_TRUE(answer.empty() || answer.starts_with("HTTP/1.1 400")) << answer.substr(0, 40);
    ::close(fd);
}

TEST_F(Limits, SixtyFourIdleConnectionsDoNotStarveThePage) {
    std::vector<int> idle;
    const std::string partial = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    for (int i = 0; i < 64; ++i) {
        int fd = rawConnect(port);
        ASSERT_GE(fd, 0);
        // Half of the 64 connections send nothing at all and the other half stop before the blank
        // line, so both kinds of waiting are tried together.
        if (i % 2) ::send(fd, partial.data(), partial.size(), MSG_NOSIGNAL);  // half-open: headers never end
        idle.push_back(fd);
    }
    auto c = client();
    // Far under the 16–32 s that 64 stalled clients (each held 1–2 s by the
    // read time-outs) would take to drain through a fixed pool of four.
    c.set_read_timeout(10, 0);
    auto r = c.Get("/app.css", {{"Cookie", cookie}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // An action has to get through as well, not only a static file.
    auto a = c.Post("/act/test/echo", sameOrigin(), "notes=hi", "application/x-www-form-urlencoded");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 200);
    // Closed only after both requests have been answered; closing earlier would free the server
    // before it was put to the test.
    for (int fd : idle) ::close(fd);
}

// A server of its own with small limits for the slow-neighbour cases: the
// head deadline and the cap on connections that sent no complete head yet.
class SlowNeighbours : public ::testing::Test {
protected:
    workspace::Workspace ws;
    workspace::Screen screen;
    workspace::ActionRegistry actions;
    server::BrowserServices services;
    std::unique_ptr<server::LocalServer> server;
    int port = 0;
    std::string cookie;

    void SetUp() override {
        server = std::make_unique<server::LocalServer>(ws, screen, actions, services, &services);
        server::ServerOptions o;
        o.readTimeoutSeconds = 2;   // each read below waits far less than this
        o.keepAliveSeconds = 30;    // so only the limits under test close a socket
        o.headDeadlineMs = 400;
        o.maxUnprovenPerPeer = 4;
        port = *server->bind(o);
        server->start();
        cookie = "sl_session_" + std::to_string(port) + "=" + server->token();
    }
};

// True when the server closed `fd` (or answered) within `ms`.
bool closedWithin(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    char buf[512];
    return ::recv(fd, buf, sizeof buf, MSG_DONTWAIT) >= 0;
}

TEST_F(SlowNeighbours, AHeadDribbledByteByByteIsCutOffAtItsDeadline) {
    int fd = rawConnect(port);
    ASSERT_GE(fd, 0);
    const std::string head = "GET /app.css HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                             "\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n\r\n";
    // One byte every 50 ms: no single read waits long, the head as a whole
    // needs several seconds.
    std::size_t sent = 0;
    bool closed = false;
    for (; sent < head.size() && !closed; ++sent) {
        if (::send(fd, head.data() + sent, 1, MSG_NOSIGNAL) != 1) {
            closed = true;
            break;
        }
        closed = closedWithin(fd, 50);
    }
    EXPECT_TRUE(closed) << "the whole dribbled head was read";
    EXPECT_LT(sent, head.size());
    ::close(fd);
    // A head that arrives at once is served as before.
    httplib::Client c("127.0.0.1", port);
    auto r = c.Get("/app.css", {{"Cookie", cookie}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

TEST_F(SlowNeighbours, APeersSilentConnectionsAreCappedOldestFirst) {
    // Six connections that never send a byte, opened one after another.
    std::vector<int> silent;
    for (int i = 0; i < 6; ++i) {
        int fd = rawConnect(port);
        ASSERT_GE(fd, 0);
        silent.push_back(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // served in this order
    }
    // With at most four of them allowed, the two oldest are closed; the
    // others wait for their keep-alive time (30 s).
    std::vector<bool> closed;
    for (int fd : silent) closed.push_back(closedWithin(fd, 700));
    EXPECT_EQ(closed, (std::vector<bool>{true, true, false, false, false, false}));
    // The page's own requests are served meanwhile, and a served connection
    // no longer counts against the cap.
    httplib::Client c("127.0.0.1", port);
    c.set_keep_alive(true);
    for (int i = 0; i < 3; ++i) {
        auto r = c.Get("/app.css", {{"Cookie", cookie}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
    }
    for (int fd : silent) ::close(fd);
}

}  // namespace
}  // namespace sl
