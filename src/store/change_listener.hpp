#pragma once
// Hears what other programs on the same database wrote: one connection per
// process LISTENs on the change channel the schema's triggers NOTIFY (payload
// "table id", or "table" for a bulk statement) and hands over each burst of
// notifications as one DataChange, so the interface runs one narrowed reload
// per burst rather than one per row.
//
//   store::ChangeListener listener(url, [&](int pid) { return db.ownBackend(pid); },
//                                  [&](const store::DataChange& c) { apply(c); });
//   listener.start();   // the thread ends with the object
//
// Notifications sent by this program's own connections are left out: its own
// change cycle has already shown them. When the listening connection breaks
// it reconnects (at most once a second) and reports `everything`, since
// notifications sent meanwhile were lost with it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

namespace sl::store {

struct DataChange {
    bool everything = false;   // anything may have changed (first connection after a break)
    bool allClients = false;   // a bulk write to clients: ids unknown
    bool sessions = false;
    bool packages = false;
    bool alerts = false;       // transit_alerts rows or a newly published list
    std::set<std::string> clients;  // ids of changed client rows (when !allClients)

    bool empty() const { return !everything && !allClients && !sessions && !packages && !alerts && clients.empty(); }
    // Adds one notification's payload; false for one that is not ours.
    bool add(std::string_view payload);
};

class ChangeListener {
public:
    ChangeListener(std::string connectionString, std::function<bool(int pid)> isOwn,
                   std::function<void(const DataChange&)> onChange);
    ~ChangeListener();
    ChangeListener(const ChangeListener&) = delete;
    ChangeListener& operator=(const ChangeListener&) = delete;

    void start();
    // True once the first LISTEN has been accepted (tests wait for it).
    bool listening() const { return m_listening.load(); }
    // Bursts handed over so far.
    std::uint64_t bursts() const { return m_bursts.load(); }

private:
    void run();

    std::string m_connectionString;
    std::function<bool(int)> m_isOwn;
    std::function<void(const DataChange&)> m_onChange;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_listening{false};
    std::atomic<std::uint64_t> m_bursts{0};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::thread m_thread;
};

}  // namespace sl::store
