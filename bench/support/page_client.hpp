#pragma once
// The page's side of the loopback HTTP the screen benchmarks time: the
// session cookie, the Origin header and htmx's form encoding on every action,
// a kept-alive connection without Nagle's delay (as browsers send a POST's
// body), and every answer 200 or the run ends. The last answer's size (and,
// when a folder to keep answers in is given, its body) stays for the step
// that asked for it.
#include "bench_support.hpp"

#include <httplib.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace sl::bench {

class PageClient {
public:
    PageClient(int port, const std::string& token, std::filesystem::path keep)
        : m_http("127.0.0.1", port),
          m_origin(fmt::format("http://127.0.0.1:{}", port)),
          m_cookie(fmt::format("sl_session_{}={}", port, token)),
          m_keep(std::move(keep)) {
        m_http.set_keep_alive(true);
        m_http.set_tcp_nodelay(true);
    }

    void get(const std::string& path) { check(m_http.Get(path, {{"Cookie", m_cookie}}), "GET " + path); }

    void post(const std::string& action, const std::vector<std::pair<std::string, std::string>>& fields) {
        std::string body;
        for (const auto& [k, v] : fields) body += (body.empty() ? "" : "&") + formEncoded(k) + "=" + formEncoded(v);
        check(m_http.Post("/act/" + action, {{"Cookie", m_cookie}, {"Origin", m_origin}}, body,
                          "application/x-www-form-urlencoded"),
              action);
    }

    std::size_t lastBytes() const { return m_lastBytes; }

    // Writes the last answer to <keep>/<label with non-alphanumerics as '-'>.html
    // when a folder to keep answers in was given.
    void keepLast(std::string label) const {
        if (m_keep.empty()) return;
        std::replace_if(label.begin(), label.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '-');
        std::ofstream(m_keep / (label + ".html"), std::ios::binary) << m_lastBody;
    }

private:
    void check(const httplib::Result& r, const std::string& what) {
        if (!r || r->status != 200) {
            fmt::print(stderr, "{} failed: {}\n", what, r ? std::to_string(r->status) : httplib::to_string(r.error()));
            std::exit(1);
        }
        m_lastBytes = r->body.size();
        if (!m_keep.empty()) m_lastBody = r->body;
    }

    httplib::Client m_http;
    std::string m_origin, m_cookie;
    std::filesystem::path m_keep;
    std::size_t m_lastBytes = 0;
    std::string m_lastBody;
};

// Wall time of f(), ms.
template <class F>
double timeMs(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace sl::bench
