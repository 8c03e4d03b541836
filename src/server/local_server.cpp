#include "server/local_server.hpp"

#include "server/connection_guard.hpp"

#include "server/asset_table.hpp"
#include "server/form_body.hpp"
#include "server/html_encoding.hpp"
#include "server/refusal_log.hpp"
#include "server/security.hpp"
#include "server/worker_pool.hpp"
#include "store/database.hpp"
#include "store/diag_log.hpp"
#include "ui/page_events.hpp"
#include "workspace/field_checks.hpp"

#include <httplib.h>
#include <poll.h>

#include <sys/socket.h>

#include <atomic>
#include <optional>
#include <regex>
#include <stdexcept>
#include <thread>

namespace sl::server {

namespace {

// default-src 'self': scripts, styles, fonts and requests only from our own
// origin — no inline script or style, no eval. frame-ancestors 'none': no
// other page can frame ours (clickjacking).
constexpr const char* kCsp =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; font-src 'self'; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

// A status with nothing of ours in the body. `field`: the form field that
// was too long (413).
struct HttpError : std::runtime_error {
    int status;
    std::string field;
    HttpError(int s, const char* what, std::string f = {}) : std::runtime_error(what), status(s), field(std::move(f)) {}
};

// "4 MB": a byte limit as the message shows it.
std::string sizeText(std::size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MB";
    if (bytes >= 1024) return std::to_string(bytes / 1024) + " kB";
    return std::to_string(bytes) + " B";
}

// A field name as it may go back in a header: the names our forms use.
std::string headerSafeName(std::string_view name) {
    std::string out;
    for (char c : name.substr(0, 64))
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
            out += c;
    return out;
}

// Sets the body through a sized content provider: the library then writes it
// as is instead of compressing text on its own (it would compress our
// already Brotli-compressed files a second time).
void setBody(httplib::Response& res, std::string body, const std::string& type) {
    if (body.empty()) {
        res.set_content("", type.c_str());
        return;
    }
    auto data = std::make_shared<std::string>(std::move(body));
    res.set_content_provider(data->size(), type, [data](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        sink.write(data->data() + offset, length);
        return true;
    });
}

// Rendered HTML, brotli- or else gzip-encoded for a client that accepts it.
void setHtmlBody(const httplib::Request& req, httplib::Response& res, std::string body) {
    static const std::string kHtml = "text/html; charset=utf-8";
    res.set_header("Vary", "Accept-Encoding");
    const std::string accepted = req.get_header_value("Accept-Encoding");
    if (acceptsEncoding(accepted, "br")) {
        if (auto packed = brotliForWire(body)) {
            res.set_header("Content-Encoding", "br");
            return setBody(res, std::move(*packed), kHtml);
        }
    } else if (acceptsEncoding(accepted, "gzip")) {
        if (auto packed = gzipForWire(body)) {
            res.set_header("Content-Encoding", "gzip");
            return setBody(res, std::move(*packed), kHtml);
        }
    }
    setBody(res, std::move(body), kHtml);
}

void setStaticBody(httplib::Response& res, std::string_view body, const std::string& type) {
    if (body.empty()) {
        res.set_content("", type.c_str());
        return;
    }
    res.set_content_provider(body.size(), type, [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        sink.write(body.data() + offset, length);
        return true;
    });
}

// Page events longer than this go in the answer's body, not its headers
// (browsers refuse answers whose headers pass a limit of their own).
constexpr std::size_t kLongestEventHeader = 4096;

const char* statusText(int status) {
    switch (status) {
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 507: return "Insufficient Storage";
    default: return status >= 500 ? "Internal Server Error" : "Error";
    }
}

void refuse(httplib::Response& res, int status) {
    res.status = status;
    res.set_content(statusText(status), "text/plain; charset=utf-8");
}

// Adds hx-swap-oob to the region's root element: the page morphs the element
// with the same id.
void appendOob(std::string& out, const std::string& region) {
    auto space = region.find_first_of(" >");
    if (region.empty() || region[0] != '<' || space == std::string::npos) {
        out += region;
        return;
    }
    out.append(region, 0, space);
    out += " hx-swap-oob=\"morph\"";
    out.append(region, space, std::string::npos);
}

// The library listens with a backlog of 5: a burst of connections (a page's
// parallel requests while idle sockets are open) then overflows the queue and
// the kernel drops SYNs, each costing the client a one-second retry.
//
// Each connection is served through HeadDeadlineStream (connection_guard.hpp):
// a request head has a deadline as a whole, and a peer's connections that
// have not sent one complete head yet are capped.
class HttpServer : public httplib::Server {
public:
    void widenBacklog(int backlog) {
        const int fd = svr_sock_;
        if (fd >= 0) ::listen(fd, backlog);  // on a listening socket: only the backlog changes
    }
    void setConnectionLimits(const ConnectionLimits& limits) {
        m_limits = limits;
        m_guard = std::make_unique<ConnectionGuard>(limits.maxUnprovenPerPeer);
    }
    // The request being served on this thread has arrived with its whole
    // head (the gate calls this first).
    static void headArrived() {
        if (!t_current) return;
        t_current->stream.markHeadRead();
        if (!t_current->proven) {
            t_current->proven = true;
            t_current->guard.proven(t_current->handle);
        }
    }

private:
    struct Current {
        HeadDeadlineStream& stream;
        ConnectionGuard& guard;
        ConnectionGuard::Handle handle;
        bool proven = false;
    };
    static thread_local Current* t_current;

    // Waits for the next request's first byte, at most the keep-alive time;
    // looks every 100 ms whether the server is stopping.
    bool nextRequestArrives(int sock) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
        while (svr_sock_ != INVALID_SOCKET && std::chrono::steady_clock::now() < until) {
            pollfd p{sock, POLLIN, 0};
            const int r = ::poll(&p, 1, 100);
            if (r > 0) return true;
            if (r < 0 && errno != EINTR) return false;
        }
        return false;
    }

    bool process_and_close_socket(socket_t sock) override {
        HeadDeadlineStream stream(sock, m_limits);
        Current current{stream, *m_guard, m_guard->open(peerAddress(sock), sock)};
        t_current = &current;
        for (auto count = keep_alive_max_count_; svr_sock_ != INVALID_SOCKET && count > 0; --count) {
            if (!stream.hasBuffered() && !nextRequestArrives(sock)) break;
            stream.startHead();
            bool closed = false;
            if (!process_request(stream, count == 1, closed, {}) || closed) break;
        }
        t_current = nullptr;
        m_guard->close(current.handle);
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return true;
    }

    ConnectionLimits m_limits;
    std::unique_ptr<ConnectionGuard> m_guard = std::make_unique<ConnectionGuard>(m_limits.maxUnprovenPerPeer);
};
thread_local HttpServer::Current* HttpServer::t_current = nullptr;

}  // namespace

struct LocalServer::Impl {
    workspace::Workspace& ws;
    const workspace::Screen& screen;
    const workspace::ActionRegistry& actions;
    ui::NativeServices& services;
    BrowserServices* downloads;
    HttpServer http;
    std::thread thread;
    std::string token = randomToken();
    std::string cookieName;
    int port = 0;
    std::size_t fieldLimit = ServerOptions{}.fieldLimit;
    std::size_t bodyLimit = ServerOptions{}.bodyLimit;
    std::atomic<bool> running{false};
    RefusalLog refusals;

    void refuseFor(Refusal why, const httplib::Request& req, httplib::Response& res, int status) {
        refusals.note(why, req.method, req.path);
        refuse(res, status);
    }

    Impl(workspace::Workspace& w, const workspace::Screen& s, const workspace::ActionRegistry& a,
         ui::NativeServices& n, BrowserServices* d)
        : ws(w), screen(s), actions(a), services(n), downloads(d) {}

    // ---- the gate every request passes first ----------------------------
    httplib::Server::HandlerResponse gate(const httplib::Request& req, httplib::Response& res) {
        HttpServer::headArrived();
        // Two Host headers: which one a check reads and which one a proxy or
        // the browser meant are not the same question; refuse the ambiguity.
        if (req.get_header_value_count("Host") > 1) {
            refuseFor(Refusal::BadHost, req, res, 400);
            return httplib::Server::HandlerResponse::Handled;
        }
        // DNS rebinding: a foreign site re-pointed at 127.0.0.1 still sends its own Host.
        if (!hostAllowed(req.get_header_value("Host"), port)) {
            refuseFor(Refusal::BadHost, req, res, 403);
            return httplib::Server::HandlerResponse::Handled;
        }
        // First load: the URL carries the token; trade it for the cookie
        // (HttpOnly: no script can read it; SameSite=Strict: no other site
        // can make the browser send it) and drop it from the address bar.
        if (req.method == "GET" && req.has_param("token")) {
            if (!constantTimeEquals(req.get_param_value("token"), token)) {
                refuseFor(Refusal::NoCookie, req, res, 403);
                return httplib::Server::HandlerResponse::Handled;
            }
            res.set_header("Set-Cookie", cookieName + "=" + token + "; HttpOnly; SameSite=Strict; Path=/");
            res.set_header("Location", "/");
            res.status = 303;
            return httplib::Server::HandlerResponse::Handled;
        }
        // No cookie, no data — not even whether a path exists.
        auto cookie = cookieValue(req.get_header_value("Cookie"), cookieName);
        if (!cookie || !constantTimeEquals(*cookie, token)) {
            refuseFor(Refusal::NoCookie, req, res, 403);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.method != "GET" && req.method != "HEAD") {
            // CSRF: a state change must come from our own page.
            if (!sameOriginRequest(req.get_header_value("Origin"), req.get_header_value("Sec-Fetch-Site"), port)) {
                refuseFor(Refusal::CrossSite, req, res, 403);
                return httplib::Server::HandlerResponse::Handled;
            }
            // State changes only by POST.
            if (req.method != "POST") {
                refuse(res, 405);
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    }

    // ---- GET ------------------------------------------------------------
    void get(const httplib::Request& req, httplib::Response& res) {
        const std::string& path = req.path;
        if (path.starts_with("/view/")) return view(path.substr(6), req, res);
        if (path.starts_with("/download/")) return download(path.substr(10), res);
        if (path == "/live") return live(req, res);

        auto table = builtinAssets();
        auto resolved = resolveAssetPath(path, [&](std::string_view p) { return findAsset(table, p) != nullptr; });
        const AssetEntry* entry = findAsset(table, resolved);
        if (!entry) {
            // The main page is rendered, not stored.
            std::string doc = ws.read([&](const workspace::WorkspaceState& s) { return screen.renderDocument(s); });
            res.set_header("Cache-Control", "no-store");
            setHtmlBody(req, res, std::move(doc));
            return;
        }
        std::string type(entry->contentType);
        // Built-in files change only with a new build: revalidate by ETag.
        res.set_header("Cache-Control", "no-cache");
        res.set_header("ETag", std::string(entry->etag));
        res.set_header("Vary", "Accept-Encoding");
        if (req.get_header_value("If-None-Match") == entry->etag) {
            res.status = 304;
            return;
        }
        if (acceptsBrotli(req.get_header_value("Accept-Encoding"))) {
            res.set_header("Content-Encoding", "br");
            setStaticBody(res, compressedBody(*entry), type);
        } else {
            setStaticBody(res, decompressedBody(*entry), type);
        }
    }

    void view(const std::string& id, const httplib::Request& req, httplib::Response& res) {
        workspace::Region region;
        if (!workspace::regionFromId(id, region)) throw HttpError(404, "unknown region");
        std::string body = renderRegions({region});
        res.set_header("Cache-Control", "no-store");
        setHtmlBody(req, res, std::move(body));
    }

    // A long poll: answers with the live generation once it differs from
    // the page's (another program's change is on the screen, the page then
    // redraws), or after kLiveWaitMs with the same one (the page asks again).
    // Waits in short steps so that stopping the server never waits for it.
    void live(const httplib::Request& req, httplib::Response& res) {
        constexpr int kLiveWaitMs = 25'000, kStepMs = 250;
        std::uint64_t since = 0;
        const std::string v = req.get_param_value("v");
        try {
            since = v.empty() ? 0 : std::stoull(v);
        } catch (const std::exception&) {
            throw HttpError(400, "bad generation");
        }
        // Without one: the page has just loaded; the current one, at once.
        std::uint64_t now = v.empty() ? ws.liveGeneration() : since;
        for (int waited = 0; !v.empty() && running && now == since && waited < kLiveWaitMs; waited += kStepMs)
            now = ws.waitForLiveChange(since, kStepMs);
        res.set_header("Cache-Control", "no-store");
        setBody(res, std::to_string(now), "text/plain; charset=utf-8");
    }

    void download(const std::string& id, httplib::Response& res) {
        if (!downloads) throw HttpError(404, "no downloads");
        auto d = downloads->take(id);
        if (!d) throw HttpError(404, "unknown download");
        res.set_header("Content-Disposition", contentDisposition(d->fileName));
        res.set_header("Cache-Control", "no-store");
        setBody(res, std::move(d->bytes), d->contentType);
    }

    std::string renderRegions(const std::set<workspace::Region>& regions) {
        return ws.read([&](const workspace::WorkspaceState& s) {
            std::string out;
            for (auto r : regions) {
                ui::Html h;
                screen.renderRegion(h, r, s);
                appendOob(out, h.str());
            }
            return out;
        });
    }

    // ---- POST /act/<area>/<action> ---------------------------------------
    // The body is read to its end before anything else, so a refusal leaves
    // the connection ready for the next request.
    std::multimap<std::string, std::string> readForm(const httplib::Request& req, httplib::Response& res,
                                                     const httplib::ContentReader& reader) {
        const std::string type = req.get_header_value("Content-Type");
        const bool urlEncoded = type.empty() || type.starts_with("application/x-www-form-urlencoded");
        // A chosen file (the backup import) comes as multipart/form-data: its
        // file parts may fill the whole body limit, its other parts keep the
        // field limit.
        const bool multipart = req.is_multipart_form_data();
        FormBodyParser parser(fieldLimit);
        std::multimap<std::string, std::string> parts;
        std::string* part = nullptr;
        bool partIsFile = false;
        std::optional<std::string> partTooLong;
        std::size_t total = 0;
        bool tooLarge = false;
        // The library checks a declared Content-Length; a chunked body
        // declares none, so its size is checked here.
        const auto counted = [&](std::size_t length) {
            total += length;
            if (total > bodyLimit) tooLarge = true;
            return !tooLarge;
        };
        bool read;
        if (multipart) {
            read = reader(
                [&](const httplib::MultipartFormData& header) {
                    part = &parts.emplace(header.name, std::string())->second;
                    partIsFile = !header.filename.empty();
                    return true;
                },
                [&](const char* data, std::size_t length) {
                    if (!counted(length) || !part) return false;
                    if (!partIsFile && part->size() + length > fieldLimit) {
                        for (const auto& [name, value] : parts)
                            if (&value == part) partTooLong = name;
                        return false;
                    }
                    part->append(data, length);
                    return true;
                });
        } else {
            read = reader([&](const char* data, std::size_t length) {
                if (!counted(length)) return false;
                if (urlEncoded) parser.feed(std::string_view(data, length));
                return true;
            });
        }
        if (tooLarge || (!read && res.status == 413)) {
            refusals.note(Refusal::BodyTooLarge, req.method, req.path);
            throw HttpError(413, "body too large");
        }
        if (partTooLong) {
            refusals.note(Refusal::BodyTooLarge, req.method, req.path);
            throw HttpError(413, "field too long", *partTooLong);
        }
        if (!read) throw HttpError(400, "body could not be read");
        if (multipart) return parts;
        if (!urlEncoded) throw HttpError(415, "not a form");
        auto fields = parser.finish();
        if (parser.tooLong()) {
            refusals.note(Refusal::BodyTooLarge, req.method, req.path);
            throw HttpError(413, "field too long", *parser.tooLong());
        }
        // Bytes that are not text would be refused by the database later,
        // after the action had said nothing: refused here, the field named.
        for (const auto& [name, value] : fields)
            if (!isUtf8(value)) {
                const ui::Texts texts = ws.read([](const workspace::WorkspaceState& s) { return s.texts; });
                throw workspace::FieldRefused(isUtf8(name) ? name : std::string("?"), std::string(texts.get("fieldNotUtf8")));
            }
        return fields;
    }

    void act(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        auto fields = readForm(req, res, reader);
        const auto* handler = actions.find(req.matches[1].str(), req.matches[2].str());
        if (!handler) throw HttpError(404, "unknown action");
        workspace::Form form(std::move(fields));
        ui::PageEvents events;
        workspace::ActionContext cx(ws, services, events, form);
        store::takeDatabaseLostMark();  // marks left by an earlier request of this worker
        store::takeDatabaseTrouble();
        {
            ui::ScopedPageEvents scope(events);
            (*handler)(cx);
        }
        // A statement was refused because the disk is full, it ran too long,
        // or the database server is gone: the change did not happen,
        // whatever the action made of the failure.
        const auto trouble = store::takeDatabaseTrouble();
        const bool lost = store::takeDatabaseLostMark();
        if (trouble == store::DbTrouble::DiskFull) throw HttpError(507, "disk full");
        if (trouble == store::DbTrouble::TimedOut) throw HttpError(504, "statement timed out");
        if (lost) throw HttpError(503, "database server lost");
        std::string body = renderRegions(cx.regions());
        if (!events.empty()) {
            std::string json = events.headerJson();
            if (json.size() <= kLongestEventHeader) {
                res.set_header("HX-Trigger-After-Settle", json);
            } else {
                // A long alert or link (a 1 MB mail body) would make the
                // browser refuse the whole answer for its headers' size: it
                // travels in the body instead, where the page looks for it
                // (app.js). The JSON is ASCII; '<' and '&' are escaped so it
                // cannot end its element.
                std::string safe;
                safe.reserve(json.size());
                for (char c : json) {
                    if (c == '<') safe += "\\u003c";
                    else if (c == '&') safe += "\\u0026";
                    else safe += c;
                }
                body += "<template id=\"sl-events\">" + safe + "</template>";
                res.set_header("SL-Events", "body");
            }
        }
        res.set_header("Cache-Control", "no-store");
        setHtmlBody(req, res, std::move(body));
    }

    // ---- the one place errors become responses ---------------------------
    void onException(const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        std::string field;
        std::optional<std::string> message;
        try {
            std::rethrow_exception(ep);
        } catch (const HttpError& e) {
            refuse(res, e.status);
            field = e.field;
        } catch (const workspace::FieldRefused& e) {
            // A typed value checked before writing: its own message.
            refuse(res, 400);
            field = e.field;
            message = e.message;
        } catch (const workspace::BadRequest& e) {
            refuse(res, 400);
        } catch (const std::exception& e) {
            store::logError("Request failed:", std::string(req.method) + " " + req.path + ": " + e.what());
            refuse(res, 500);
        } catch (...) {
            store::logError("Request failed:", std::string(req.method) + " " + req.path);
            refuse(res, 500);
        }
        if (req.path.starts_with("/act/")) explainToPerson(res, field, message);
    }

    // A refused action is shown to the person who clicked: the answer's body
    // becomes the message in the interface language. Nothing from the request
    // is echoed except the (sanitised) name of a field that was too long.
    void explainToPerson(httplib::Response& res, const std::string& field, const std::optional<std::string>& message) {
        const ui::Texts texts = ws.read([](const workspace::WorkspaceState& s) { return s.texts; });
        std::string text;
        if (message) {
            text = *message;
            if (!field.empty()) res.set_header("SL-Field", headerSafeName(field));
        } else if (res.status == 413 && !field.empty()) {
            text = texts.fill("fieldTooLong", {{"limit", sizeText(fieldLimit)}});
            res.set_header("SL-Field", headerSafeName(field));
        } else if (res.status == 413) {
            text = texts.fill("formTooLong", {{"limit", sizeText(bodyLimit)}});
        } else if (res.status == 503) {
            text = std::string(texts.get("databaseUnavailable"));
        } else if (res.status == 507) {
            text = std::string(texts.get("diskFull"));
        } else if (res.status == 504) {
            text = texts.fill("databaseTimedOut", {{"seconds", std::to_string(store::kStatementTimeoutSeconds)}});
        } else {
            text = std::string(texts.get("actionFailed"));
        }
        res.set_header("SL-Alert", "1");
        res.set_content(text, "text/plain; charset=utf-8");
    }
};

LocalServer::LocalServer(workspace::Workspace& ws, const workspace::Screen& screen,
                         const workspace::ActionRegistry& actions, ui::NativeServices& services,
                         BrowserServices* downloads)
    : m(std::make_unique<Impl>(ws, screen, actions, services, downloads)) {
    auto& http = m->http;
    // Sent with every response, refusals included. No Access-Control-* header
    // is ever sent: other origins get no CORS access.
    http.set_default_headers({
        {"Content-Security-Policy", kCsp},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"X-Frame-Options", "DENY"},
        {"Cross-Origin-Resource-Policy", "same-origin"},
    });
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) { return m->gate(req, res); });
    http.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { m->get(req, res); });
    http.Post(R"(/act/([a-z0-9-]+)/([a-z0-9-]+))",
              [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                  m->act(req, res, reader);
              });
    http.set_exception_handler(
        [this](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) { m->onException(req, res, ep); });
    // Library-made errors (no route, body too large …) carry no data either.
    http.set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (res.status == 413) m->refusals.note(Refusal::BodyTooLarge, req.method, req.path);
        if (res.body.empty()) res.set_content(statusText(res.status), "text/plain; charset=utf-8");
    });
    http.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
        // Nothing is cached unless a handler said otherwise (built-in files).
        if (!res.has_header("Cache-Control")) res.set_header("Cache-Control", "no-store");
    });
    http.set_tcp_nodelay(true);
}

LocalServer::~LocalServer() { stop(); }

std::expected<int, std::string> LocalServer::bind(const ServerOptions& options) {
    m->http.set_payload_max_length(options.bodyLimit);
    m->bodyLimit = options.bodyLimit;
    m->fieldLimit = options.fieldLimit;
    // A stalled client holds its worker at most this long per read; idle
    // keep-alive connections close after keepAliveSeconds.
    m->http.set_read_timeout(options.readTimeoutSeconds, 0);
    m->http.set_keep_alive_timeout(options.keepAliveSeconds);
    m->http.setConnectionLimits({.headDeadline = std::chrono::milliseconds(options.headDeadlineMs),
                                 .maxUnprovenPerPeer = options.maxUnprovenPerPeer,
                                 .readTimeoutSeconds = options.readTimeoutSeconds,
                                 .writeTimeoutSeconds = options.readTimeoutSeconds});
    const std::size_t maxWorkers = options.maxWorkers;
    m->http.new_task_queue = [maxWorkers] { return new WorkerPool(4, maxWorkers); };
    int port = options.port;
    if (port == 0) {
        port = m->http.bind_to_any_port("127.0.0.1");
        if (port < 0) return std::unexpected(std::string("could not bind a loopback port"));
    } else if (!m->http.bind_to_port("127.0.0.1", port)) {
        return std::unexpected("could not bind 127.0.0.1:" + std::to_string(port));
    }
    m->port = port;
    m->http.widenBacklog(SOMAXCONN);
    // Cookies are not separated by port: name ours after it so two instances
    // (or a test beside a real run) never overwrite each other's.
    m->cookieName = "sl_session_" + std::to_string(port);
    return port;
}

void LocalServer::start() {
    m->running = true;
    m->thread = std::thread([this] { m->http.listen_after_bind(); });
}

void LocalServer::stop() {
    if (!m->running.exchange(false)) return;
    m->http.stop();
    if (m->thread.joinable()) m->thread.join();
}

int LocalServer::port() const { return m->port; }
const std::string& LocalServer::token() const { return m->token; }
std::string LocalServer::url() const {
    return "http://127.0.0.1:" + std::to_string(m->port) + "/?token=" + m->token;
}

}  // namespace sl::server
