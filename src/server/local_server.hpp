#pragma once
// The local HTTP server the window (or a browser) talks to.
//
// Listens on 127.0.0.1 only. Every run has its own random 256-bit token; the
// first load trades /?token=… for an HttpOnly, SameSite=Strict cookie and a
// redirect to "/", and every request without that cookie gets 403 and no
// data. Host must be our loopback origin (DNS rebinding); state changes only
// by POST from our own origin (CSRF); no CORS headers are ever sent; every
// response carries the security headers.
//
// Routes:
//   GET  /?token=…            trade the token for the cookie
//   GET  /view/<region>       the region's markup (read only; used to poll)
//   GET  /download/<id>       a browser-mode save, fetched once
//   GET  anything else        a built-in file, else the main page
//   POST /act/<area>/<action> an action (workspace/actions.hpp)
//
// A refused action answers with its status and a text/plain message for the
// person (header "SL-Alert: 1"; "SL-Field: <name>" when one field was too
// long, its label filled in by the page); the page shows it and keeps the
// form as it was. Every refusal of the gate is logged with its reason
// (refusal_log.hpp).
#include "server/browser_services.hpp"
#include "ui/native_services.hpp"
#include "workspace/actions.hpp"
#include "workspace/screen.hpp"
#include "workspace/workspace.hpp"

#include <cstddef>
#include <expected>
#include <memory>
#include <string>

namespace sl::server {

struct ServerOptions {
    int port = 0;  // 0: any free port
    // Largest request body accepted: sized for the largest backup we restore.
    std::size_t bodyLimit = 64u << 20;
    // Most bytes one form field may hold (decoded UTF-8): a long session
    // transcript of a few megabytes fits; past it the answer names the field.
    std::size_t fieldLimit = 4u << 20;
    // Connections served at once; each holds one worker until it closes or
    // its read time-out ends it.
    std::size_t maxWorkers = 256;
    // How long a read of request headers or body may wait for the next bytes,
    // and how long an idle keep-alive connection stays open (seconds).
    int readTimeoutSeconds = 5;
    int keepAliveSeconds = 5;
    // A request head must arrive whole this long after its first byte,
    // however it trickles in; and a peer's connections that have not sent a
    // complete head yet are at most this many (the oldest is closed).
    int headDeadlineMs = 10'000;
    std::size_t maxUnprovenPerPeer = 64;
};

class LocalServer {
public:
    // `downloads` serves /download/<id>; null in desktop mode, where saves go
    // through the native dialog instead.
    LocalServer(workspace::Workspace& ws, const workspace::Screen& screen, const workspace::ActionRegistry& actions,
                ui::NativeServices& services, BrowserServices* downloads);
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Binds the loopback port; returns the port in use.
    std::expected<int, std::string> bind(const ServerOptions& options);
    // Serves on a background thread until stop().
    void start();
    void stop();

    int port() const;
    const std::string& token() const;
    // http://127.0.0.1:<port>/?token=<token>
    std::string url() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace sl::server
