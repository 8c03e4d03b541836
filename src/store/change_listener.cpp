#include "store/change_listener.hpp"

#include "store/diag_log.hpp"
#include "store/schema.hpp"

#include <pqxx/pqxx>

#include <chrono>
#include <memory>

namespace sl::store {

bool DataChange::add(std::string_view payload) {
    const auto space = payload.find(' ');
    const std::string_view table = payload.substr(0, space);
    const std::string_view id = space == std::string_view::npos ? std::string_view() : payload.substr(space + 1);
    if (table == "clients") {
        if (id.empty()) allClients = true;
        else if (!allClients) clients.emplace(id);
    } else if (table == "sessions") {
        sessions = true;
    } else if (table == "packages") {
        packages = true;
    } else if (table == "transit_alerts") {
        alerts = true;
    } else {
        return false;
    }
    return true;
}

namespace {

// After the first notification of a burst, more are gathered until none has
// come for kQuietUs or kBurstMs have passed: a save that writes a client and
// its sessions arrives as one change, and the delay stays far below a second.
constexpr long kQuietUs = 15'000;
constexpr auto kBurstMs = std::chrono::milliseconds(80);
// How long one wait for notifications lasts before the stop flag is looked at.
constexpr long kWaitUs = 200'000;

struct Receiver final : pqxx::notification_receiver {
    Receiver(pqxx::connection_base& c, const std::function<bool(int)>& isOwn, DataChange& into)
        : pqxx::notification_receiver(c, kChangeChannel), m_isOwn(isOwn), m_into(into) {}
    void operator()(const std::string& payload, int backendPid) override {
        if (m_isOwn && m_isOwn(backendPid)) return;
        m_into.add(payload);
    }
    const std::function<bool(int)>& m_isOwn;
    DataChange& m_into;
};

}  // namespace

ChangeListener::ChangeListener(std::string connectionString, std::function<bool(int)> isOwn,
                               std::function<void(const DataChange&)> onChange)
    : m_connectionString(std::move(connectionString)), m_isOwn(std::move(isOwn)), m_onChange(std::move(onChange)) {}

ChangeListener::~ChangeListener() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void ChangeListener::start() {
    if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
}

void ChangeListener::run() {
    DataChange pending;
    bool connectedBefore = false;
    bool reportedLoss = false;
    while (!m_stop) {
        std::unique_ptr<pqxx::connection> conn;
        std::unique_ptr<Receiver> receiver;
        try {
            conn = std::make_unique<pqxx::connection>(m_connectionString);
            // The receiver sends LISTEN; a reconnection by libpqxx itself
            // would listen again but hide the gap, so it reconnects here.
            conn->inhibit_reactivation(true);
            receiver = std::make_unique<Receiver>(*conn, m_isOwn, pending);
        } catch (const std::exception& e) {
            receiver.reset();
            conn.reset();
            if (!reportedLoss) logError("Change listener cannot connect:", e.what());
            reportedLoss = true;
            std::unique_lock lock(m_mutex);
            m_cv.wait_for(lock, std::chrono::seconds(1), [&] { return m_stop.load(); });
            continue;
        }
        if (reportedLoss) logError("Change listener connected again:", "listening for changes");
        reportedLoss = false;
        m_listening = true;
        if (connectedBefore) pending.everything = true;
        connectedBefore = true;
        try {
            while (!m_stop) {
                if (pending.empty()) {
                    conn->await_notification(0, kWaitUs);
                    if (pending.empty()) continue;
                }
                const auto burstEnd = std::chrono::steady_clock::now() + kBurstMs;
                while (std::chrono::steady_clock::now() < burstEnd && conn->await_notification(0, kQuietUs) > 0) {
                }
                DataChange burst = std::exchange(pending, DataChange{});
                ++m_bursts;
                try {
                    if (m_onChange) m_onChange(burst);
                } catch (const std::exception& e) {
                    logError("Error loading data:", e.what());
                }
            }
        } catch (const std::exception& e) {
            if (!m_stop) logError("Change listener lost its connection:", e.what());
        }
        receiver.reset();
        conn.reset();
    }
}

}  // namespace sl::store
