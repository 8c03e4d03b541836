#include "store/pg_cluster.hpp"

#include "store/diag_log.hpp"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>

extern char** environ;

namespace sl::store {
namespace fs = std::filesystem;

namespace {

constexpr const char* kPort = "5432";  // only names the socket file; no TCP listener
constexpr std::size_t kMaxSocketPath = 107;

std::string errnoText(const char* what, const fs::path& p) {
    return fmt::format("{} {}: {}", what, p.string(), std::strerror(errno));
}

// The account the server runs under. As a normal user: ourselves.
struct Account {
    bool drop = false;  // true when we are root and must switch to `postgres`
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;
};

std::expected<Account, std::string> serverAccount() {
    Account a;
    if (::geteuid() != 0) {
        a.uid = ::geteuid();
        a.gid = ::getegid();
        const char* home = std::getenv("HOME");
        a.home = home ? home : "/";
        return a;
    }
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (::getpwnam_r("postgres", &pw, buf.data(), buf.size(), &found) != 0 || !found)
        return std::unexpected(
            "running as root, but there is no `postgres` account to run the database server under "
            "(install Debian's postgresql package)");
    a.drop = true;
    a.uid = pw.pw_uid;
    a.gid = pw.pw_gid;
    a.home = pw.pw_dir ? pw.pw_dir : "/";
    return a;
}

// Everything a child needs, prepared before fork(): after fork() in a
// threaded program only async-signal-safe calls are allowed.
struct ChildSpec {
    std::vector<std::string> argv;
    std::vector<std::string> env;
    int outFd = -1;  // becomes stdout and stderr; -1 = /dev/null
    bool deathSignal = false;
};

std::vector<std::string> childEnvironment(const Account& account) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view kv(*e);
        // PG* variables of the caller (PGDATA, PGHOST, PGOPTIONS …) must not
        // steer our private server; the locale is fixed below.
        if (kv.starts_with("PG") || kv.starts_with("LC_") || kv.starts_with("LANG=") ||
            kv.starts_with("LANGUAGE=") || kv.starts_with("HOME=") || kv.starts_with("USER=") ||
            kv.starts_with("LOGNAME="))
            continue;
        env.emplace_back(kv);
    }
    env.push_back("HOME=" + account.home);
    env.push_back("LC_ALL=C.UTF-8");
    return env;
}

// Forks and execs; returns the child's pid. The child switches account when
// needed, takes the parent-death signal after the switch (a credential change
// clears it), and gets its own process group so a terminal's Ctrl-C reaches
// only the program, which then stops the server in order.
std::expected<pid_t, std::string> spawn(const ChildSpec& spec, const Account& account) {
    std::vector<char*> argv;
    for (const auto& a : spec.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : spec.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) return std::unexpected(errnoText("cannot open", "/dev/null"));
    const pid_t parent = ::getpid();

    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(devNull);
        return std::unexpected(fmt::format("fork failed: {}", std::strerror(errno)));
    }
    if (pid == 0) {
        ::dup2(devNull, 0);
        int out = spec.outFd >= 0 ? spec.outFd : devNull;
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::setpgid(0, 0);
        ::umask(077);
        if (account.drop) {
            if (::setgroups(1, &account.gid) != 0 || ::setgid(account.gid) != 0 ||
                ::setuid(account.uid) != 0)
                ::_exit(126);
        }
        if (spec.deathSignal) {
            ::prctl(PR_SET_PDEATHSIG, SIGINT);
            if (::getppid() != parent) ::_exit(125);  // the parent already died
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(devNull);
    return pid;
}

// Runs a child to completion, capturing its output.
std::expected<void, std::string> runToEnd(ChildSpec spec, const Account& account) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected("pipe failed");
    spec.outFd = fds[1];
    auto pid = spawn(spec, account);
    ::close(fds[1]);
    if (!pid) {
        ::close(fds[0]);
        return std::unexpected(pid.error());
    }
    std::string output;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) output.append(buf, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    if (output.size() > 2000) output = output.substr(output.size() - 2000);
    return std::unexpected(fmt::format("{} failed (status {}): {}", spec.argv[0],
                                       WIFEXITED(status) ? WEXITSTATUS(status) : -1, output));
}

// As root: can the `postgres` account reach (search) `dir`? A parent closed to
// it (root's home is 0700) would make the server fail later with a less
// helpful message.
bool accountCanReach(const fs::path& dir, const Account& account) {
    if (!account.drop) return true;
    pid_t pid = ::fork();
    if (pid < 0) return true;  // let the server report it
    if (pid == 0) {
        if (::setgroups(1, &account.gid) != 0 || ::setgid(account.gid) != 0 ||
            ::setuid(account.uid) != 0)
            ::_exit(2);
        ::_exit(::access(dir.c_str(), X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// POSIX ACL as stored in the "system.posix_acl_access" attribute
// (linux/posix_acl_xattr.h): a version word, then {tag, perm, id} entries
// sorted by tag and id.
constexpr std::uint32_t kAclVersion = 2;
constexpr std::uint16_t kAclUserObj = 0x01, kAclUser = 0x02, kAclGroupObj = 0x04, kAclGroup = 0x08,
                        kAclMask = 0x10, kAclOther = 0x20;
constexpr std::uint32_t kAclNoId = 0xFFFFFFFFu;
struct AclEntry {
    std::uint16_t tag;
    std::uint16_t perm;
    std::uint32_t id;
};

// Lets `uid` pass through `dir` (search only: it can neither list nor read
// it) by adding "user:<uid>:--x" to the directory's access ACL.
bool grantSearch(const fs::path& dir, uid_t uid) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return false;
    std::vector<AclEntry> entries;
    std::vector<char> buf(4096);
    ssize_t n = ::getxattr(dir.c_str(), "system.posix_acl_access", buf.data(), buf.size());
    if (n >= 4) {
        for (std::size_t off = 4; off + 8 <= static_cast<std::size_t>(n); off += 8) {
            AclEntry e{};
            std::memcpy(&e.tag, &buf[off], 2);
            std::memcpy(&e.perm, &buf[off + 2], 2);
            std::memcpy(&e.id, &buf[off + 4], 4);
            entries.push_back(e);
        }
    } else {
        entries = {{kAclUserObj, static_cast<std::uint16_t>((st.st_mode >> 6) & 7), kAclNoId},
                   {kAclGroupObj, static_cast<std::uint16_t>((st.st_mode >> 3) & 7), kAclNoId},
                   {kAclOther, static_cast<std::uint16_t>(st.st_mode & 7), kAclNoId}};
    }
    bool found = false;
    std::uint16_t groupClass = 0;
    for (auto& e : entries) {
        if (e.tag == kAclUser && e.id == uid) {
            e.perm |= 1;
            found = true;
        }
    }
    if (!found) entries.push_back({kAclUser, 1, static_cast<std::uint32_t>(uid)});
    bool hasMask = false;
    for (const auto& e : entries) {
        if (e.tag == kAclUser || e.tag == kAclGroupObj || e.tag == kAclGroup) groupClass |= e.perm;
        hasMask |= e.tag == kAclMask;
    }
    // The mask bounds every named entry; it must let search through without
    // widening what the owning group already had.
    for (auto& e : entries)
        if (e.tag == kAclMask) e.perm |= 1;
    if (!hasMask) entries.push_back({kAclMask, static_cast<std::uint16_t>(groupClass | 1), kAclNoId});
    std::sort(entries.begin(), entries.end(), [](const AclEntry& a, const AclEntry& b) {
        return a.tag != b.tag ? a.tag < b.tag : a.id < b.id;
    });
    std::vector<char> out(4 + entries.size() * 8);
    std::memcpy(out.data(), &kAclVersion, 4);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::memcpy(&out[4 + i * 8], &entries[i].tag, 2);
        std::memcpy(&out[4 + i * 8 + 2], &entries[i].perm, 2);
        std::memcpy(&out[4 + i * 8 + 4], &entries[i].id, 4);
    }
    return ::setxattr(dir.c_str(), "system.posix_acl_access", out.data(), out.size(), 0) == 0;
}

// As root with the data folder inside a private home (root's home is 0700):
// the `postgres` account must pass through every folder above the cluster.
// Each closed folder gets a search-only ACL entry for that one account; no
// other user gains anything.
std::expected<void, std::string> openPathFor(const fs::path& dir, const Account& account) {
    if (!account.drop || accountCanReach(dir, account)) return {};
    fs::path walk;
    for (const auto& part : dir) {
        walk /= part;
        if (accountCanReach(walk, account)) continue;
        if (!grantSearch(walk, account.uid) || !accountCanReach(walk, account))
            return std::unexpected(fmt::format(
                "the `postgres` account, which runs the database server when Starledger runs as "
                "root, cannot pass through {} and it could not be given access; choose a data "
                "folder it can reach with --data-dir, or use --database-url",
                walk.string()));
    }
    return {};
}

std::expected<fs::path, std::string> findBinDir() {
    const fs::path base = "/usr/lib/postgresql";
    std::error_code ec;
    int best = -1;
    fs::path bestDir;
    for (const auto& e : fs::directory_iterator(base, ec)) {
        const std::string name = e.path().filename().string();
        int version = std::atoi(name.c_str());
        if (version > best && fs::exists(e.path() / "bin" / "postgres") &&
            fs::exists(e.path() / "bin" / "initdb")) {
            best = version;
            bestDir = e.path() / "bin";
        }
    }
    if (best < 0)
        return std::unexpected(
            "PostgreSQL server programs not found under /usr/lib/postgresql (install Debian's "
            "postgresql package)");
    return bestDir;
}

std::string quoteConnValue(const std::string& v) {
    std::string out = "'";
    for (char c : v) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

bool processAlive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

std::optional<pid_t> parentOf(pid_t pid) {
    std::ifstream in(fmt::format("/proc/{}/stat", pid));
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    // Field 4 follows the command name in parentheses, which may hold spaces.
    auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    return ppid;
}

// A postmaster.pid left behind by a crash. PostgreSQL itself removes a lock
// file whose process is gone, but refuses when the recorded pid now belongs
// to some other live process (common in containers, where pids repeat after a
// restart). We tell the cases apart:
//   - the pid runs a server on this very directory and its parent is gone
//     (an orphan from a crash): stop it and wait;
//   - it runs a server on this directory for a live parent (another
//     Starledger using the same data directory): refuse;
//   - anything else: the file is stale, remove it.
std::expected<void, std::string> recoverStaleLock(const fs::path& clusterDir) {
    const fs::path lock = clusterDir / "postmaster.pid";
    std::ifstream in(lock);
    if (!in) return {};
    pid_t pid = 0;
    in >> pid;
    in.close();
    bool ours = false;
    if (processAlive(pid)) {
        std::error_code ec;
        fs::path cwd = fs::read_symlink(fmt::format("/proc/{}/cwd", pid), ec);
        ours = !ec && fs::equivalent(cwd, clusterDir, ec);
    }
    if (!ours) {
        std::error_code ec;
        fs::remove(lock, ec);
        return {};
    }
    auto ppid = parentOf(pid);
    if (ppid && *ppid > 1 && processAlive(*ppid)) {
        std::ifstream comm(fmt::format("/proc/{}/comm", *ppid));
        std::string name;
        std::getline(comm, name);
        // A subreaper (systemd --user, tini) adopts orphans instead of pid 1.
        if (name != "systemd" && name != "tini" && name != "init" && name != "dumb-init")
            return std::unexpected(fmt::format(
                "the database in {} is in use by another running program (server pid {})",
                clusterDir.string(), pid));
    }
    ::kill(pid, SIGINT);
    for (int i = 0; i < 2000 && processAlive(pid); ++i) ::usleep(5000);
    if (processAlive(pid)) {
        ::kill(pid, SIGQUIT);
        for (int i = 0; i < 400 && processAlive(pid); ++i) ::usleep(5000);
    }
    if (processAlive(pid))
        return std::unexpected(fmt::format("an old database server (pid {}) on {} does not stop",
                                           pid, clusterDir.string()));
    return {};
}

// A program killed outright (SIGKILL, power loss) cannot remove its socket
// folder; its server removed the socket itself, so the folder is empty.
// rmdir() only removes empty folders, so a live server's folder (holding its
// socket) is never touched; the age check spares one that a starting program
// has just made.
void removeLeftSocketDirs(const fs::path& base) {
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (const auto& e : fs::directory_iterator(base, ec)) {
        if (!e.path().filename().string().starts_with("sl-pg-")) continue;
        std::error_code ec2;
        auto age = now - fs::last_write_time(e.path(), ec2);
        if (!ec2 && age > std::chrono::minutes(1)) ::rmdir(e.path().c_str());
    }
}

std::expected<fs::path, std::string> makeSocketDir(const Account& account) {
    std::vector<fs::path> bases;
    // $XDG_RUNTIME_DIR is private to the user; as root it would be closed to
    // the `postgres` account, so root uses /tmp (the directory itself is 0700).
    if (const char* rt = std::getenv("XDG_RUNTIME_DIR"); rt && *rt && !account.drop)
        bases.emplace_back(rt);
    bases.emplace_back("/tmp");
    for (const auto& base : bases) {
        removeLeftSocketDirs(base);
        std::string tmpl = (base / "sl-pg-XXXXXX").string();
        if (tmpl.size() + 20 > kMaxSocketPath) continue;  // + "/.s.PGSQL.5432.lock"
        if (!::mkdtemp(tmpl.data())) continue;
        if (account.drop && ::chown(tmpl.c_str(), account.uid, account.gid) != 0) {
            ::rmdir(tmpl.c_str());
            return std::unexpected(errnoText("cannot hand over", tmpl));
        }
        return fs::path(tmpl);
    }
    return std::unexpected("cannot create a private socket directory under $XDG_RUNTIME_DIR or /tmp");
}

// Held while a start checks for the cluster and creates it: two programs
// starting on the same data folder create it once, and whoever holds the lock
// knows that any "<cluster>.init-*" sibling is left over from a start that was
// cut short (killed, power loss) and may be removed.
class InitLock {
public:
    explicit InitLock(const fs::path& file) {
        m_fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~InitLock() {
        if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
    }
    InitLock(const InitLock&) = delete;
    InitLock& operator=(const InitLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

void removeInitLeftovers(const fs::path& clusterDir) {
    const std::string prefix = clusterDir.filename().string() + ".init-";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(clusterDir.parent_path(), ec)) {
        if (!e.path().filename().string().starts_with(prefix)) continue;
        std::error_code ec2;
        if (!e.is_symlink(ec2) && e.is_directory(ec2)) fs::remove_all(e.path(), ec2);
    }
}

void fsyncDir(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::expected<void, std::string> initCluster(const PgClusterOptions& o, const fs::path& binDir,
                                             const Account& account) {
    const fs::path parent = o.clusterDir.parent_path();
    // initdb into a sibling and rename it into place: an initdb interrupted
    // half-way never leaves a half-made cluster under the real name.
    std::string tmpl = (parent / (o.clusterDir.filename().string() + ".init-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) return std::unexpected(errnoText("cannot create", tmpl));
    const fs::path tmp = tmpl;
    auto cleanup = [&] {
        std::error_code ec;
        fs::remove_all(tmp, ec);
    };
    if (account.drop && ::chown(tmp.c_str(), account.uid, account.gid) != 0) {
        cleanup();
        return std::unexpected(errnoText("cannot hand over", tmp));
    }
    ChildSpec spec;
    spec.argv = {(binDir / "initdb").string(), "-D", tmp.string(), "-U", o.role, "--auth=trust",
                 "-E", "UTF8", "--locale=C.UTF-8"};
    // initdb's own sync flushes its ~1000 files one fsync at a time; one
    // syncfs() of the file system afterwards gives the same durability in a
    // fraction of the time (measured ~2x faster first start on a busy disk).
    spec.argv.push_back("--no-sync");
    spec.env = childEnvironment(account);
    spec.deathSignal = true;
    if (auto r = runToEnd(spec, account); !r) {
        cleanup();
        return std::unexpected(r.error());
    }
    if (o.syncInitdb) {
        int fd = ::open(tmp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || ::syncfs(fd) != 0) {
            auto err = errnoText("cannot flush the new cluster in", tmp);
            if (fd >= 0) ::close(fd);
            cleanup();
            return std::unexpected(err);
        }
        ::close(fd);
    }
    std::error_code ec;
    if (fs::is_directory(o.clusterDir, ec)) fs::remove(o.clusterDir, ec);  // an empty leftover
    if (::rename(tmp.c_str(), o.clusterDir.c_str()) != 0) {
        auto err = errnoText("cannot move the new cluster to", o.clusterDir);
        cleanup();
        return std::unexpected(err);
    }
    fsyncDir(parent);
    return {};
}

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

std::string logTail(const fs::path& log) {
    std::ifstream in(log, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.size() > 1500) text = text.substr(text.size() - 1500);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

std::expected<void, std::string> ensureDatabase(const std::string& adminConn, const std::string& db) {
    PGconn* c = PQconnectdb(adminConn.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        std::string err = PQerrorMessage(c);
        PQfinish(c);
        return std::unexpected("cannot connect to the database server: " + err);
    }
    const char* params[] = {db.c_str()};
    PGresult* r = PQexecParams(c, "SELECT 1 FROM pg_database WHERE datname = $1", 1, nullptr, params,
                               nullptr, nullptr, 0);
    bool exists = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
    PQclear(r);
    std::expected<void, std::string> result;
    if (!exists) {
        char* ident = PQescapeIdentifier(c, db.c_str(), db.size());
        std::string sql = fmt::format("CREATE DATABASE {}", ident);
        PQfreemem(ident);
        r = PQexec(c, sql.c_str());
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            result = std::unexpected(fmt::format("cannot create database {}: {}", db,
                                                 PQresultErrorMessage(r)));
        PQclear(r);
    }
    PQfinish(c);
    return result;
}

}  // namespace

struct PgClusterStarter {
    static std::expected<void, std::string> launch(PgCluster& self, const Account& account) {
        const auto& o = self.m_options;
        const fs::path log = o.clusterDir / "server.log";
        // The previous run's log (of a server that crashed, perhaps) is kept
        // as server.log.1 rather than wiped.
        std::error_code rotated;
        if (fs::exists(log, rotated)) fs::rename(log, o.clusterDir / "server.log.1", rotated);
        int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (logFd < 0) return std::unexpected(errnoText("cannot write", log));

        ChildSpec spec;
        spec.argv = {(self.m_binDir / "postgres").string(),
                     "-D", o.clusterDir.string(),
                     "-k", self.m_socketDir.string(),
                     "-p", kPort,
                     "-c", "listen_addresses=",
                     "-c", "unix_socket_permissions=0700",
                     // After a crash the server flushes its whole data folder
                     // before recovery, by default one fsync per file (~1000
                     // files: seconds on a busy disk, measured 3.5 s); one
                     // syncfs() of the file system gives the same guarantee.
                     "-c", "recovery_init_sync_method=syncfs"};
        for (const auto& s : o.serverSettings) {
            spec.argv.push_back("-c");
            spec.argv.push_back(s);
        }
        spec.env = childEnvironment(account);
        spec.outFd = logFd;
        spec.deathSignal = true;

        std::promise<std::expected<pid_t, std::string>> started;
        auto startedFuture = started.get_future();
        self.m_supervisor = std::thread([&self, spec, account, &started] {
            auto pid = spawn(spec, account);
            started.set_value(pid);
            if (!pid) {
                self.m_exited = true;
                return;
            }
            int status = 0;
            while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
            }
            self.m_exitStatus = status;
            self.m_exited = true;
        });
        auto pid = startedFuture.get();
        ::close(logFd);
        if (!pid) {
            self.m_supervisor.join();
            return std::unexpected(pid.error());
        }
        self.m_pid = *pid;

        // Wait until the server accepts connections: short sleeps first (a
        // warm start takes a few hundred ms), never longer than 25 ms.
        const std::string probe = self.connectionString("postgres");
        auto deadline = std::chrono::steady_clock::now() + o.startTimeout;
        useconds_t sleepUs = 2000;
        for (;;) {
            if (self.m_exited)
                return std::unexpected("the database server stopped during start-up: " + logTail(log));
            if (PQping(probe.c_str()) == PQPING_OK) break;
            if (std::chrono::steady_clock::now() > deadline) {
                self.stop();
                return std::unexpected("the database server did not start in time: " + logTail(log));
            }
            ::usleep(sleepUs);
            sleepUs = std::min<useconds_t>(sleepUs * 2, 25000);
        }
        return {};
    }
};

std::expected<std::unique_ptr<PgCluster>, std::string> PgCluster::start(PgClusterOptions options) {
    if (options.clusterDir.empty()) return std::unexpected("no cluster directory given");
    options.clusterDir = fs::absolute(options.clusterDir).lexically_normal();
    if (options.clusterDir.filename().empty()) options.clusterDir = options.clusterDir.parent_path();
    std::unique_ptr<PgCluster> self(new PgCluster(std::move(options)));
    const auto& o = self->m_options;

    auto account = serverAccount();
    if (!account) return std::unexpected(account.error());
    if (o.binDir.empty()) {
        auto bin = findBinDir();
        if (!bin) return std::unexpected(bin.error());
        self->m_binDir = *bin;
    } else {
        self->m_binDir = o.binDir;
    }

    const fs::path parent = o.clusterDir.parent_path();
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return std::unexpected(fmt::format("cannot create {}: {}", parent.string(), ec.message()));
    if (auto r = openPathFor(parent, *account); !r) return std::unexpected(r.error());

    InitLock initLock(parent / (o.clusterDir.filename().string() + ".init.lock"));
    if (initLock.held()) removeInitLeftovers(o.clusterDir);
    if (!fs::exists(o.clusterDir / "PG_VERSION", ec)) {
        if (fs::exists(o.clusterDir, ec) && !fs::is_empty(o.clusterDir, ec))
            return std::unexpected(fmt::format(
                "{} exists but holds no database cluster; move it away and start again",
                o.clusterDir.string()));
        const auto t0 = std::chrono::steady_clock::now();
        if (auto r = initCluster(o, self->m_binDir, *account); !r)
            return std::unexpected("creating the database failed: " + r.error());
        self->m_created = true;
        self->m_timings.initdbMs = msSince(t0);
    }
    if (account->drop) {
        // The cluster folder must belong to the server account (a folder
        // copied in by root would not).
        if (::chown(o.clusterDir.c_str(), account->uid, account->gid) != 0)
            return std::unexpected(errnoText("cannot hand over", o.clusterDir));
    }
    ::chmod(o.clusterDir.c_str(), 0700);

    if (auto r = recoverStaleLock(o.clusterDir); !r) return std::unexpected(r.error());

    auto sock = makeSocketDir(*account);
    if (!sock) return std::unexpected(sock.error());
    self->m_socketDir = *sock;

    auto t0 = std::chrono::steady_clock::now();
    if (auto r = PgClusterStarter::launch(*self, *account); !r) {
        self->stop();
        return std::unexpected(r.error());
    }
    self->m_timings.serverMs = msSince(t0);
    t0 = std::chrono::steady_clock::now();
    if (auto r = ensureDatabase(self->connectionString("postgres"), o.database); !r) {
        self->stop();
        return std::unexpected(r.error());
    }
    self->m_timings.databaseMs = msSince(t0);
    return self;
}

PgCluster::~PgCluster() { stop(); }

void PgCluster::stop() {
    std::lock_guard lock(m_stopMutex);
    m_stopped = true;
    if (m_supervisor.joinable()) {
        if (!m_exited && m_pid > 0) {
            ::kill(m_pid, SIGINT);  // fast shutdown: roll back open work, checkpoint, exit
            for (int i = 0; i < 4000 && !m_exited; ++i) ::usleep(5000);
            if (!m_exited) ::kill(m_pid, SIGQUIT);  // immediate shutdown; recovery on next start
        }
        m_supervisor.join();
    }
    if (!m_socketDir.empty()) {
        std::error_code ec;
        fs::remove_all(m_socketDir, ec);
        m_socketDir.clear();
    }
}

std::expected<void, std::string> PgCluster::restart() {
    std::lock_guard restartLock(m_restartMutex);
    // Just after a kill the supervisor may not have reaped the server yet:
    // a server that still answers is fine, one that does not is given a
    // moment to be seen gone.
    if (!m_exited && PQping(connectionString("postgres").c_str()) == PQPING_OK) return {};
    for (int i = 0; i < 400 && !m_exited; ++i) ::usleep(5000);
    {
        std::lock_guard lock(m_stopMutex);
        if (m_stopped) return std::unexpected(std::string("the database server was stopped"));
        if (!m_exited) return std::unexpected(std::string("the database server runs but does not answer"));
        if (m_supervisor.joinable()) m_supervisor.join();
    }
    auto account = serverAccount();
    if (!account) return std::unexpected(account.error());
    // The backends of a killed server notice its end within moments; until
    // they are gone the new server refuses the cluster ("pre-existing shared
    // memory block is still in use").
    const auto deadline = std::chrono::steady_clock::now() + m_options.startTimeout;
    std::string lastError;
    for (;;) {
        if (auto r = recoverStaleLock(m_options.clusterDir); !r) return std::unexpected(r.error());
        m_exited = false;
        auto r = PgClusterStarter::launch(*this, *account);
        if (r) return {};
        lastError = r.error();
        {
            std::lock_guard lock(m_stopMutex);
            if (m_supervisor.joinable()) m_supervisor.join();
        }
        if (std::chrono::steady_clock::now() > deadline) break;
        ::usleep(100'000);
    }
    return std::unexpected("the database server could not be started again: " + lastError);
}

bool PgCluster::processEnded() const {
    if (m_exited) return true;
    std::ifstream stat(fmt::format("/proc/{}/stat", m_pid));
    std::string line;
    if (!std::getline(stat, line)) return true;
    // "<pid> (<comm>) <state> …": the state follows the last ')'.
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z' || line[close + 2] == 'X';
}

std::string PgCluster::connectionString() const { return connectionString(m_options.database); }

std::string PgCluster::connectionString(const std::string& database) const {
    return fmt::format("host={} port={} user={} dbname={}", quoteConnValue(m_socketDir.string()),
                       kPort, quoteConnValue(m_options.role), quoteConnValue(database));
}

fs::path clusterDirIn(const fs::path& dataDir) { return dataDir / "starledger-db-v1"; }

std::optional<std::pair<std::size_t, std::size_t>> passwordSpan(std::string_view url) {
    auto valueEnd = [&](std::size_t from, std::string_view stops) {
        std::size_t end = url.find_first_of(stops, from);
        return end == std::string_view::npos ? url.size() : end;
    };
    if (url.starts_with("postgresql://") || url.starts_with("postgres://")) {
        const std::size_t start = url.find("://") + 3;
        const std::size_t authorityEnd = valueEnd(start, "/?#");
        const std::size_t at = url.rfind('@', authorityEnd);
        if (at != std::string_view::npos && at >= start) {
            const std::size_t colon = url.find(':', start);
            if (colon != std::string_view::npos && colon < at) return std::pair(colon + 1, at - colon - 1);
        }
        // "?password=…" among the query parameters.
        for (std::size_t q = url.find_first_of("?&", authorityEnd); q != std::string_view::npos;
             q = url.find('&', q + 1)) {
            if (url.substr(q + 1).starts_with("password=")) {
                const std::size_t v = q + 1 + 9;
                return std::pair(v, valueEnd(v, "&#") - v);
            }
        }
        return std::nullopt;
    }
    // key=value pairs separated by blanks; a value may be 'quoted'.
    for (std::size_t pos = 0; pos < url.size();) {
        while (pos < url.size() && url[pos] == ' ') ++pos;
        const std::size_t eq = url.find('=', pos);
        if (eq == std::string_view::npos) break;
        std::string_view key = url.substr(pos, eq - pos);
        while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
        std::size_t v = eq + 1;
        while (v < url.size() && url[v] == ' ') ++v;
        std::size_t end = v;
        if (v < url.size() && url[v] == '\'') {
            for (end = v + 1; end < url.size() && url[end] != '\''; ++end)
                if (url[end] == '\\') ++end;
            end = std::min(end + 1, url.size());
        } else {
            end = valueEnd(v, " ");
        }
        if (key == "password") return std::pair(v, end - v);
        pos = end;
    }
    return std::nullopt;
}

std::string withoutPassword(std::string_view url) {
    auto span = passwordSpan(url);
    if (!span) return std::string(url);
    std::string out(url);
    auto [at, length] = *span;
    if (at > 0 && out[at - 1] == ':') {
        out.erase(at - 1, length + 1);  // "user:secret@" → "user@"
    } else {
        // "password=secret" (after a blank, '?' or '&'): the whole pair goes.
        std::size_t keyStart = out.rfind("password", at);
        std::size_t end = at + length;
        if (keyStart > 0 && (out[keyStart - 1] == '&' || out[keyStart - 1] == ' ')) --keyStart;
        else if (end < out.size() && out[end] == '&') ++end;
        out.erase(keyStart, end - keyStart);
        if (!out.empty() && (out.back() == '?' || out.back() == '&')) out.pop_back();
    }
    return out;
}

bool libpqHasPasswordSource() {
    if (const char* p = std::getenv("PGPASSWORD"); p && *p) return true;
    std::error_code ec;
    if (const char* f = std::getenv("PGPASSFILE"); f && *f) return fs::is_regular_file(f, ec);
    const char* home = std::getenv("HOME");
    return home && *home && fs::is_regular_file(fs::path(home) / ".pgpass", ec);
}

std::optional<std::string> externalDatabaseUrl(const std::optional<std::string>& commandLineUrl) {
    if (commandLineUrl && !commandLineUrl->empty()) {
        if (!passwordSpan(*commandLineUrl)) return commandLineUrl;
        const bool other = libpqHasPasswordSource();
        logError("Database password on the command line:",
                 other ? "other programs can read it (ps); ignored in favour of PGPASSWORD, PGPASSFILE or ~/.pgpass"
                       : "other programs can read it (ps); put it in PGPASSFILE, ~/.pgpass or PGPASSWORD instead");
        if (other) return withoutPassword(*commandLineUrl);
        return commandLineUrl;
    }
    if (const char* env = std::getenv("STARLEDGER_DATABASE_URL"); env && *env) return std::string(env);
    return std::nullopt;
}

bool diskIsFull(const fs::path& dir) {
    struct statvfs st {};
    if (::statvfs(dir.c_str(), &st) != 0) return false;
    // Less than one WAL segment's worth: the server cannot be counted on to
    // write what comes next.
    const auto available = static_cast<unsigned long long>(st.f_bavail) * st.f_frsize;
    return available < 16ull * 1024 * 1024;
}

DbRecovery recoveryFor(DatabaseServer& server) {
    PgCluster* cluster = server.cluster.get();
    DbRecovery r;
    r.restart = [cluster]() -> std::expected<void, std::string> {
        if (!cluster) return {};
        return cluster->restart();
    };
    if (cluster) {
        r.gone = [cluster] { return cluster->processEnded(); };
        r.diskFull = [dir = cluster->clusterDir()] { return diskIsFull(dir); };
    }
    return r;
}

std::expected<DatabaseServer, std::string> startDatabaseServer(
    const fs::path& dataDir, const std::optional<std::string>& externalUrl) {
    if (externalUrl) return DatabaseServer{nullptr, *externalUrl};
    PgClusterOptions o;
    o.clusterDir = clusterDirIn(dataDir);
    // Sized for one person's practice on a laptop rather than PostgreSQL's
    // server defaults (128 MB, 100): the whole database of a large practice
    // (2,000 clients, 20,000 sessions) is about 15 MB, so 32 MB of buffers
    // hold it all, and the program keeps two connections (interface and alert
    // worker); the rest leaves room for a reconnection, a backup or a psql
    // session. Fewer slots also shrink the lock and process tables in
    // shared memory.
    o.serverSettings = {"shared_buffers=32MB", "max_connections=20"};
    auto cluster = PgCluster::start(std::move(o));
    if (!cluster) return std::unexpected(cluster.error());
    std::string conn = (*cluster)->connectionString();
    return DatabaseServer{std::move(*cluster), std::move(conn)};
}

}  // namespace sl::store
