// The service key in a real Secret Service keyring (the suite runs inside a
// private D-Bus session with an unlocked gnome-keyring). Skipped only when no
// secrets service is reachable.
#include "store/keyring.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace sl::store;

namespace {

std::string testEntryName() { return fmt::format("starledger-test-key-{}", ::getpid()); }

bool keyringReachable(std::string* why) {
    KeyringLookup probe = keyringLoad("starledger-test-probe");
    if (probe.state == KeyringState::Unavailable) {
        *why = probe.error;
        return false;
    }
    return true;
}

}  // namespace

// Without a session bus there is no keyring: the key is kept for this run only
// and the store says so.
TEST(Keyring, WithoutKeyringTheKeyIsKeptForThisRunOnly) {
    const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string saved = old ? old : "";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/starledger-test-bus", 1);
    // libsecret keeps the service once connected, so this test comes first
    // in the file; it is only judged when the lookup really failed.
    KeyringLookup probe = keyringLoad("starledger-test-probe");
    if (probe.state != KeyringState::Unavailable) {
        if (old) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
        GTEST_SKIP() << "the secrets service connection is cached in this process";
    }
    EXPECT_FALSE(probe.error.empty());
    ApiKeyStore store(testEntryName() + "-memory");
    EXPECT_EQ(store.loadAtStart(), KeyringState::Unavailable);
    std::string error;
    EXPECT_EQ(store.save("AIzaSy-memory", &error), KeyStorage::ThisRunOnly);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find("AIzaSy-memory"), std::string::npos);  // the reason never echoes the key
    EXPECT_EQ(store.key(), "AIzaSy-memory");
    if (old) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST(Keyring, StoreLoadClearRoundTrip) {
    std::string why;
    if (!keyringReachable(&why)) GTEST_SKIP() << "no secrets service reachable: " << why;
    const std::string name = testEntryName();

    ASSERT_TRUE(keyringClear(name));  // absent entry: not an error
    KeyringLookup none = keyringLoad(name);
    EXPECT_EQ(none.state, KeyringState::Ready);
    EXPECT_EQ(none.secret, std::nullopt);

    ASSERT_TRUE(keyringStore(name, "AIzaSy-first"));
    ASSERT_TRUE(keyringStore(name, "AIzaSy-ünïcode-second"));  // replaces, no duplicate
    KeyringLookup found = keyringLoad(name);
    EXPECT_EQ(found.state, KeyringState::Ready);
    EXPECT_EQ(found.secret, "AIzaSy-ünïcode-second");

    ASSERT_TRUE(keyringClear(name));
    EXPECT_EQ(keyringLoad(name).secret, std::nullopt);
}

TEST(Keyring, ApiKeyStoreKeepsTheTrimmedKeyAcrossRuns) {
    std::string why;
    if (!keyringReachable(&why)) GTEST_SKIP() << "no secrets service reachable: " << why;
    const std::string name = testEntryName() + "-store";
    {
        ApiKeyStore store(name);
        EXPECT_EQ(store.loadAtStart(), KeyringState::Ready);
        EXPECT_EQ(store.storage(), KeyStorage::None);
        EXPECT_EQ(store.save("  AIzaSy-abc \n"), KeyStorage::Keyring);
        EXPECT_EQ(store.key(), "AIzaSy-abc");
    }
    ApiKeyStore nextRun(name);
    EXPECT_EQ(nextRun.loadAtStart(), KeyringState::Ready);
    EXPECT_EQ(nextRun.key(), "AIzaSy-abc");
    EXPECT_EQ(nextRun.storage(), KeyStorage::Keyring);
    EXPECT_EQ(nextRun.save(""), KeyStorage::None);  // an empty key removes it
    ApiKeyStore third(name);
    third.loadAtStart();
    EXPECT_EQ(third.key(), "");
}

// A locked keyring must not look like "no key stored". Locking the shared
// test keyring would disturb other tests, so this runs the inner part below in
// a private D-Bus session with its own keyring daemon.
TEST(Keyring, LockedKeyringIsToldApartFromNotStored) {
    if (std::system("command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null") != 0)
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon not installed";
    char tmpl[] = "/tmp/sl-keyring-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string cmd = fmt::format(
        "SL_KEYRING_LOCK_INNER=1 XDG_DATA_HOME={0} HOME={0} dbus-run-session -- sh -c "
        "'echo -n pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; "
        "exec /proc/{1}/exe --gtest_filter=Keyring.LockedInner' 2>&1",
        tmpl, ::getpid());
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    const int status = ::pclose(p);
    std::system(fmt::format("rm -rf {}", tmpl).c_str());
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("[       OK ] Keyring.LockedInner"), std::string::npos) << out;
}

TEST(Keyring, LockedInner) {
    if (!std::getenv("SL_KEYRING_LOCK_INNER")) GTEST_SKIP() << "runs inside LockedKeyringIsToldApartFromNotStored";
    // The daemon sets up its unlocked login keyring after it answers; a store
    // before that asks for a new keyring (a prompt, which fails here).
    bool stored = false;
    for (int attempt = 0; attempt < 30 && !stored; ++attempt) {
        stored = keyringStore("starledger-lock-test", "AIzaSy-locked").has_value();
        if (!stored) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(stored);
    ASSERT_EQ(keyringLoad("starledger-lock-test").secret, "AIzaSy-locked");
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    ASSERT_NE(service, nullptr);
    GList* collections = secret_service_get_collections(service);
    secret_service_lock_sync(service, collections, nullptr, nullptr, &error);
    g_list_free_full(collections, g_object_unref);
    g_object_unref(service);
    ASSERT_EQ(error, nullptr);

    // No prompt can be shown here (no display), so the keyring stays locked.
    KeyringLookup locked = keyringLoad("starledger-lock-test");
    EXPECT_EQ(locked.state, KeyringState::Locked);
    EXPECT_EQ(locked.secret, std::nullopt);
    KeyringLookup absent = keyringLoad("starledger-never-stored");
    EXPECT_EQ(absent.state, KeyringState::Ready);
    EXPECT_EQ(absent.secret, std::nullopt);

    ApiKeyStore store("starledger-lock-test");
    EXPECT_EQ(store.loadAtStart(), KeyringState::Locked);
    EXPECT_EQ(store.key(), "");
}
