#pragma once
// Why the server refused a request, one log line per reason, rate-limited.
//
// A refused request answers with nothing of ours, so the log is the only
// place that says why the page got a 403 or 413. A flood (a hostile local
// program, a page left polling with a stale cookie) must not fill the log:
// each reason writes at most one line per interval, and the next line of that
// reason says how many were left out. The line names the method and the path
// only: never the query (the first load carries the token there), a header
// or a cookie.
#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace sl::server {

enum class Refusal { NoCookie, BadHost, CrossSite, BodyTooLarge, kCount };

class RefusalLog {
public:
    using Clock = std::chrono::steady_clock;
    using Sink = std::function<void(std::string_view label, std::string_view line)>;

    // `sink` defaults to the diagnostic log.
    explicit RefusalLog(std::chrono::seconds interval = std::chrono::seconds(60), Sink sink = {});

    // Logs "Request refused: <reason> (<method> <path>)", or counts it when
    // this reason already wrote a line within the interval.
    void note(Refusal reason, std::string_view method, std::string_view path, Clock::time_point now = Clock::now());

private:
    struct PerReason {
        bool logged = false;
        Clock::time_point last{};
        std::size_t skipped = 0;
    };
    std::chrono::seconds m_interval;
    Sink m_sink;
    std::mutex m_mutex;
    std::array<PerReason, static_cast<std::size_t>(Refusal::kCount)> m_reasons{};
};

// The path as it may appear in the log: at most 80 bytes, control characters
// and anything outside printable ASCII as '?'.
std::string loggablePath(std::string_view path);

}  // namespace sl::server
