#pragma once
// What keeps slow or idle neighbours from holding the server's workers.
//
// The HTTP library serves a connection on one worker and bounds each read of
// it, not the request as a whole: a local program that sends one byte of its
// request head every two seconds holds a worker for ever, and a few hundred
// such sockets hold them all. Here each connection is served through
// HeadDeadlineStream, whose reads end when the request head as a whole has
// taken longer than `headDeadline` (from its first byte), and
// ConnectionGuard counts the connections of each peer that have not yet
// sent one complete request head: past `maxUnprovenPerPeer` the oldest of
// them is closed, so such sockets can never take more than that many
// workers and a page's own requests (whose heads arrive in one piece) are
// still served.
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>

namespace sl::server {

struct ConnectionLimits {
    std::chrono::milliseconds headDeadline{10'000};
    std::size_t maxUnprovenPerPeer = 64;
    int readTimeoutSeconds = 5;
    int writeTimeoutSeconds = 5;
};

// The library's socket stream with one more bound: while the request head is
// being read (until markHeadRead()), no read waits past the head's deadline.
// Reads are buffered, since the library reads the head a byte at a time.
class HeadDeadlineStream : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;
    HeadDeadlineStream(int sock, const ConnectionLimits& limits) : m_sock(sock), m_limits(limits) {}

    // The next request's head starts with the next byte.
    void startHead() {
        m_inHead = true;
        m_headStarted = false;
    }
    void markHeadRead() { m_inHead = false; }
    // Bytes already read past the last request (a pipelined next request).
    bool hasBuffered() const { return m_pos < m_end; }

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return m_sock; }

private:
    // Milliseconds a read may wait now: the read time-out, cut to what is left
    // of the head's deadline while the head is read.
    int waitMs() const;

    int m_sock;
    const ConnectionLimits& m_limits;
    bool m_inHead = true;
    bool m_headStarted = false;
    Clock::time_point m_headDeadline{};
    char m_buf[4096];
    std::size_t m_pos = 0, m_end = 0;
};

// The connections of every peer that have not completed a request head yet.
class ConnectionGuard {
public:
    explicit ConnectionGuard(std::size_t maxUnprovenPerPeer) : m_max(maxUnprovenPerPeer) {}
    struct Entry {
        std::string peer;
        int sock;
        bool proven = false;
    };
    using Handle = std::list<Entry>::iterator;

    // A connection starts; when its peer now has more unproven connections
    // than allowed, the oldest of them is shut down (its worker's read ends).
    Handle open(std::string peer, int sock);
    // The connection sent a complete request head.
    void proven(Handle h);
    void close(Handle h);
    // Unproven connections open now (tests).
    std::size_t unproven() const;

private:
    std::size_t m_max;
    mutable std::mutex m_mutex;
    std::list<Entry> m_entries;  // oldest first
};

// The peer address of a connected socket ("127.0.0.1"), "" when unknown.
std::string peerAddress(int sock);

}  // namespace sl::server
