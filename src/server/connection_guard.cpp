#include "server/connection_guard.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace sl::server {
namespace {

void addressOf(const sockaddr_storage& addr, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(addr);
        ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        port = ntohs(a.sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(addr);
        ::inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
        port = ntohs(a.sin6_port);
    }
    ip = text;
}

bool waitFor(int sock, short events, int ms) {
    pollfd p{sock, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, ms);
        if (r < 0 && errno == EINTR) continue;
        return r > 0;
    }
}

}  // namespace

int HeadDeadlineStream::waitMs() const {
    long long ms = static_cast<long long>(m_limits.readTimeoutSeconds) * 1000;
    if (m_inHead && m_headStarted) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_headDeadline - Clock::now()).count();
        ms = std::min<long long>(ms, std::max<long long>(left, 0));
    }
    return static_cast<int>(ms);
}

bool HeadDeadlineStream::is_readable() const { return m_pos < m_end || waitFor(m_sock, POLLIN, waitMs()); }

bool HeadDeadlineStream::is_writable() const {
    return waitFor(m_sock, POLLOUT, m_limits.writeTimeoutSeconds * 1000);
}

ssize_t HeadDeadlineStream::read(char* ptr, size_t size) {
    if (m_pos == m_end) {
        if (m_inHead && !m_headStarted) {
            // The deadline runs from the head's first byte; the wait for it
            // is the keep-alive wait, bounded before this stream reads.
            m_headStarted = true;
            m_headDeadline = Clock::now() + m_limits.headDeadline;
        }
        if (!waitFor(m_sock, POLLIN, waitMs())) return -1;
        ssize_t n;
        do {
            n = ::recv(m_sock, m_buf, sizeof m_buf, 0);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) return n;
        m_pos = 0;
        m_end = static_cast<std::size_t>(n);
    }
    const std::size_t n = std::min(size, m_end - m_pos);
    std::copy(m_buf + m_pos, m_buf + m_pos + n, ptr);
    m_pos += n;
    return static_cast<ssize_t>(n);
}

ssize_t HeadDeadlineStream::write(const char* ptr, size_t size) {
    if (!is_writable()) return -1;
    ssize_t n;
    do {
        n = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
}

void HeadDeadlineStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(m_sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0) addressOf(addr, ip, port);
}

void HeadDeadlineStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(m_sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0) addressOf(addr, ip, port);
}

std::string peerAddress(int sock) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    std::string ip;
    int port = 0;
    if (::getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0) addressOf(addr, ip, port);
    return ip;
}

ConnectionGuard::Handle ConnectionGuard::open(std::string peer, int sock) {
    std::lock_guard lock(m_mutex);
    std::size_t unproven = 0;
    for (const auto& e : m_entries)
        if (!e.proven && e.peer == peer) ++unproven;
    if (unproven >= m_max) {
        for (auto& e : m_entries)
            if (!e.proven && e.peer == peer && e.sock >= 0) {
                ::shutdown(e.sock, SHUT_RDWR);  // its worker's read ends; the worker closes it
                e.sock = -1;
                e.proven = true;  // no longer counted
                break;
            }
    }
    m_entries.push_back(Entry{std::move(peer), sock, false});
    return std::prev(m_entries.end());
}

void ConnectionGuard::proven(Handle h) {
    std::lock_guard lock(m_mutex);
    h->proven = true;
}

void ConnectionGuard::close(Handle h) {
    std::lock_guard lock(m_mutex);
    m_entries.erase(h);
}

std::size_t ConnectionGuard::unproven() const {
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return !e.proven; }));
}

}  // namespace sl::server
