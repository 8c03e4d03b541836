/*
 * Turns refused requests into short diagnostic lines. note() looks up the slot of the reason under
 * the mutex, either counts the refusal or builds a line and resets the slot, and hands the line to
 * the sink. Method and path both come from the client, so both go through loggablePath(), which
 * keeps a line break in them from starting a log line of its own.
 */
#include "server/refusal_log.hpp"

#include "store/diag_log.hpp"

#include <fmt/format.h>

namespace sl::server {
namespace {

const char* reasonText(Refusal r) {
    switch (r) {
    case Refusal::NoCookie: return "no valid session cookie";
    case Refusal::BadHost: return "Host is not this server's loopback address";
    case Refusal::CrossSite: return "state change not from this server's own page";
    case Refusal::BodyTooLarge: return "request body too large";
    case Refusal::kCount: break;
    }
    return "refused";
}

}  // namespace

RefusalLog::RefusalLog(std::chrono::seconds interval, Sink sink) : m_interval(interval), m_sink(std::move(sink)) {
    if (!m_sink) m_sink = [](std::string_view label, std::string_view line) { store::logError(label, line); };
}

void RefusalLog::note(Refusal reason, std::string_view method, std::string_view path, Clock::time_point now) {
    std::string line;
    {
        std::lock_guard lock(m_mutex);
        auto& r = m_reasons[static_cast<std::size_t>(reason)];
        // With an interval of 60 s, refusals at 0, 10 and 59 s give one line and a count of two;
        // one at exactly 60 s is written again.
        if (r.logged && now - r.last < m_interval) {
            ++r.skipped;
            return;
        }
        line = fmt::format("{} ({} {})", reasonText(reason), loggablePath(method), loggablePath(path));
        if (r.skipped > 0) line += fmt::format("; {} more of these since the last line", r.skipped);
        r.logged = true;
        r.last = now;
        r.skipped = 0;
    }
    // Called after the lock is released, so a slow sink does not hold up other threads; a sink
    // must therefore expect concurrent calls.
    m_sink("Request refused:", line);
}

std::string loggablePath(std::string_view path) {
    constexpr std::size_t kMax = 80;
    std::string out;
    for (char c : path.substr(0, kMax)) {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u >= 0x7f) ? '?' : c;
    }
    if (path.size() > kMax) out += "…";
    return out;
}

}  // namespace sl::server
