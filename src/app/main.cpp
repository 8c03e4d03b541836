// starledger: wires the parts together and runs them.
//
//   data dir → log → preferences + keyring → Workspace, screen, actions
//   → database (opened in the background; the page shows loading meanwhile)
//   → local server → window (desktop) or printed URL (browser mode)
//   → SIGINT/SIGTERM or window closed → server, database and its server stop.
#include "app/options.hpp"
#include "app/texts_source.hpp"
#include "ai/ask_flow.hpp"
#include "backup/backup_feature.hpp"
#include "billing/billing_feature.hpp"
#include "calendar/calendar_feature.hpp"
#include "practice/practice_feature.hpp"
#include "outreach/outreach_feature.hpp"
#include "server/asset_table.hpp"
#include "server/browser_services.hpp"
#include "server/local_server.hpp"
#include "store/change_listener.hpp"
#include "store/database.hpp"
#include "store/diag_log.hpp"
#include "store/keyring.hpp"
#include "store/pg_cluster.hpp"
#include "store/preferences.hpp"
#include "engine/ephemeris.hpp"
#include "timing/alert_refresh.hpp"
#include "chart_viewer/birthday_profection.hpp"
#include "chart_viewer/birth_data_trust.hpp"
#include "chart_viewer/chart_export.hpp"
#include "chart_viewer/viewer_actions.hpp"
#include "clients/clients_feature.hpp"
#include "workspace/settings_bridge.hpp"
#include "workspace/shell.hpp"
#include "workspace/shell_actions.hpp"

#include "app/chart_command.hpp"
#include "app/transits_command.hpp"
#include "app/atlas_command.hpp"
#include "app/interchange_command.hpp"
#include "host/desktop_window.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <map>
#include <optional>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The data directory holds the database, the preferences and the log: a
// folder we create is private to the owner (0700). A folder the user named
// that already exists keeps its permissions. (As root, the store lets the
// `postgres` account pass through with an ACL entry of its own.)
std::expected<void, std::string> prepareDataDir(const fs::path& dir) {
    std::error_code ec;
    bool existed = fs::exists(dir, ec);
    fs::create_directories(dir, ec);
    if (ec) return std::unexpected(fmt::format("cannot create {}: {}", dir.string(), ec.message()));
    if (!existed && ::chmod(dir.c_str(), 0700) != 0)
        return std::unexpected(fmt::format("cannot restrict {}: {}", dir.string(), std::strerror(errno)));
    return {};
}

// The database side of the run: its server (our cluster or an external one)
// and the service, created on the opener thread.
struct DatabaseRun {
    std::thread opener;
    std::mutex mutex;
    std::optional<sl::store::DatabaseServer> server;
    std::unique_ptr<sl::store::Database> db;
    std::unique_ptr<sl::store::ChangeListener> listener;
    std::atomic<sl::store::Database*> ready{nullptr};

    void start(const fs::path& dataDir, std::optional<std::string> url, sl::workspace::Workspace& ws) {
        opener = std::thread([this, dataDir, url = std::move(url), &ws] {
            auto started = sl::store::startDatabaseServer(dataDir, sl::store::externalDatabaseUrl(url));
            if (!started) {
                sl::store::logError("Database initialization failed:", started.error());
                ws.databaseOpened(false, started.error());
                return;
            }
            sl::store::Database* service = nullptr;
            {
                std::lock_guard lock(mutex);
                server = std::move(*started);
                db = std::make_unique<sl::store::Database>(server->connectionString);
                // A killed server is started again (an external one reconnected).
                db->setRecovery(sl::store::recoveryFor(*server));
                service = db.get();
            }
            // The transit-alert scan runs on the service's own worker; the
            // first refresh follows the opening.
            sl::timing::installAlertRefresher(*service);
            // Each published alert list reaches the workspace (next ideal
            // windows of the packages, and the redraw of what shows them).
            // Then, on the store's worker and outside every lock, the heap
            // gives back what the refresh and the change cycles before it
            // freed (tens of megabytes of rows at a large practice).
            service->setAlertsListener([&ws] {
                ws.alertsPublished();
                ::malloc_trim(0);
            });
            auto opened = service->open();  // logs its own failure
            if (opened) ready = service;
            ws.databaseOpened(opened.has_value(), opened ? std::string() : opened.error());
            if (!opened) return;
            // What other programs on the same database write reaches this
            // one's lists (the same path with our own cluster, where no one
            // else writes and the listener only ever hears itself).
            std::lock_guard lock(mutex);
            listener = std::make_unique<sl::store::ChangeListener>(
                server->connectionString, [service](int pid) { return service->ownBackend(pid); },
                [service, &ws](const sl::store::DataChange& change) {
                    ws.applyRemoteChange(change);
                    if (change.alerts || change.everything) service->reloadAlertList();
                });
            listener->start();
        });
    }

    // "Try again" after a failed opening (called with the workspace lock
    // held): the failed attempt's thread has ended, so joining it is quick;
    // the new attempt runs in the background like the first.
    void reopen(const fs::path& dataDir, std::optional<std::string> url, sl::workspace::Workspace& ws) {
        if (opener.joinable()) opener.join();
        {
            std::lock_guard lock(mutex);
            if (ready.load()) return;
            listener.reset();
            db.reset();
            if (server && server->cluster) server->cluster->stop();
            server.reset();
        }
        start(dataDir, std::move(url), ws);
    }

    void refreshAlerts() {
        if (auto* db = ready.load()) db->refreshAlerts();
    }

    void stop() {
        if (opener.joinable()) opener.join();
        std::lock_guard lock(mutex);
        listener.reset();
        ready = nullptr;
        db.reset();  // lets a running alert refresh finish, closes connections
        if (server && server->cluster) server->cluster->stop();
        server.reset();
    }
};

int g_stopPipe[2] = {-1, -1};

void stopSignalHandler(int) {
    char c = 1;
    // Async-signal-safe; a full pipe already holds a wake-up.
    [[maybe_unused]] auto n = ::write(g_stopPipe[1], &c, 1);
}

void waitForStop() {
    char c = 0;
    while (::read(g_stopPipe[0], &c, 1) < 0 && errno == EINTR) {
    }
}

bool displayPresent() {
    return sl::host::desktopDisplayAvailable();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "chart") == 0) {
        return sl::app::runChartCommand(argc - 1, argv + 1);
    }
    if (argc > 1 && std::strcmp(argv[1], "transits") == 0) {
        return sl::app::runTransitsCommand(argc - 1, argv + 1);
    }
    if (argc > 1 && std::strcmp(argv[1], "atlas") == 0) {
        return sl::app::runAtlasCommand(argc - 1, argv + 1);
    }
    if (argc > 1 && std::strcmp(argv[1], "import") == 0) {
        return sl::app::runImportCommand(argc - 1, argv + 1);
    }
    if (argc > 1 && std::strcmp(argv[1], "export") == 0) {
        return sl::app::runExportCommand(argc - 1, argv + 1);
    }

    auto parsed = sl::app::parseOptions(argc, argv);
    if (!parsed) {
        std::fprintf(stderr, "starledger: %s\n\n%s", parsed.error().c_str(), sl::app::kUsage);
        return 2;
    }
    const auto& opts = *parsed;
    if (opts.help) {
        std::fputs(sl::app::kUsage, stdout);
        return 0;
    }
    if (opts.version) {
        std::puts(STARLEDGER_VERSION);
        return 0;
    }
    if (opts.migrate) {
        // Only on a server of the practice's own: the built-in cluster is
        // migrated by every start.
        auto url = sl::store::externalDatabaseUrl(opts.databaseUrl);
        if (!url) {
            std::fputs("starledger: migrate needs --database-url (or STARLEDGER_DATABASE_URL)\n", stderr);
            return 2;
        }
        // The server is named without the password, never with it.
        const std::string server = sl::store::withoutPassword(*url);
        if (auto r = sl::store::migrateDatabase(*url); !r) {
            std::fprintf(stderr, "starledger: migrating %s failed: %s\n", server.c_str(), r.error().c_str());
            return 1;
        }
        std::printf("The schema on %s is current.\n", server.c_str());
        return 0;
    }

    // Two heaps, not glibc's one per thread up to 8 per core: the server runs
    // a pool of worker threads, and memory freed in one thread's heap stayed
    // there (348 MiB after two backup rounds at 20,000 sessions, 195 with
    // two). MALLOC_ARENA_MAX in the environment still decides when set.
    if (!std::getenv("MALLOC_ARENA_MAX")) ::mallopt(M_ARENA_MAX, 2);

    // SIGINT/SIGTERM/SIGHUP end the run cleanly. A handler (not a blocked mask
    // and sigwait) because GTK and WebKit start threads of their own with
    // their own masks: whichever thread takes the signal, the handler only
    // writes to a pipe that the main flow waits on.
    if (::pipe2(g_stopPipe, O_CLOEXEC) != 0) {
        std::perror("starledger: pipe");
        return 1;
    }
    struct sigaction onStop {};
    onStop.sa_handler = stopSignalHandler;
    sigemptyset(&onStop.sa_mask);
    onStop.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &onStop, nullptr);
    // A closed browser connection must not end the program.
    ::signal(SIGPIPE, SIG_IGN);

    fs::path dataDir = opts.dataDir ? fs::absolute(*opts.dataDir) : sl::app::defaultDataDir();
    if (auto r = prepareDataDir(dataDir); !r) {
        std::fprintf(stderr, "starledger: %s\n", r.error().c_str());
        return 1;
    }
    sl::store::setLogDirectory(dataDir);

    // One window per data folder: a second start raises the first one's
    // window and ends here, before it touches the database.
    bool desktop = !opts.serve && displayPresent();
    std::unique_ptr<sl::host::DesktopWindow> host;
    if (desktop) host = sl::host::openDesktopWindow(dataDir);
    if (host && !host->claimInstance(sl::app::instanceId(dataDir))) {
        std::printf("Starledger is already open with this data folder; its window was brought to the front.\n");
        return 0;
    }

    // Charts need the Swiss Ephemeris data files; the engine never falls back
    // to a less precise model, so a missing file is reported now, once.
    if (auto ephemeris = sl::engine::initEphemeris(); !ephemeris)
        sl::store::logError("Ephemeris initialization failed:", ephemeris.error());

    // Preferences and the service key are read once, before the first data load.
    sl::store::PreferenceStore preferences(dataDir);
    sl::store::ApiKeyStore apiKey;
    auto keyring = apiKey.loadAtStart();
    // The backup passphrase lives beside the AI key, in the keyring only.
    sl::store::ApiKeyStore backupPassphrase("starledger-backup-passphrase");
    if (keyring == sl::store::KeyringState::Ready) (void)backupPassphrase.loadAtStart();

    sl::workspace::Workspace workspace;
    sl::workspace::Screen screen;
    sl::workspace::ActionRegistry actions;
    sl::workspace::Shell shell{workspace, screen, actions};

    workspace.edit([&](sl::workspace::WorkspaceState& s) {
        const char* envUrl = std::getenv("STARLEDGER_DATABASE_URL");
        s.liveUpdates = (opts.databaseUrl && !opts.databaseUrl->empty()) || (envUrl && *envUrl);
        if (s.liveUpdates)
            s.serverName = sl::store::withoutPassword(opts.databaseUrl && !opts.databaseUrl->empty() ? *opts.databaseUrl
                                                                                                : std::string(envUrl));
        s.settings = sl::workspace::settingsFromPreferences(preferences.read(), apiKey.key());
        s.keyringAvailable = keyring == sl::store::KeyringState::Ready;
        s.programVersion = STARLEDGER_VERSION;
        s.dataFolder = dataDir.string();
        if (const auto& kept = preferences.recovery()) s.preferencesKeptAs = kept->keptAs.filename().string();
    });
    sl::workspace::registerShell(shell, sl::app::languageSupport(),
                                 sl::workspace::preferenceBackedStore(preferences, apiKey));
    // Features register here, each with its own registerX(shell).

    DatabaseRun database;
    workspace.setDatabase([&database] { return database.ready.load(); });
    {
        sl::workspace::ClientsWiring clients;
        clients.profection = sl::workspace::natalProfection;
        sl::workspace::registerClients(shell, std::move(clients));
    }
    sl::billing::registerBilling(shell, {[&database] { return database.ready.load(); }});
    sl::calendar::registerCalendar(shell, {[&database] { return database.ready.load(); }, sl::workspace::natalProfectionLine});
    sl::practice::registerPractice(shell);
    sl::backup::registerBackup(shell);
    std::shared_ptr<sl::backup::BackupScheduler> backups;
    {
        sl::backup::BackupScheduleWiring w;
        w.defaultFolder = dataDir / "backups";
        if (auto it = preferences.entries().find(sl::store::prefkey::backupFolder); it != preferences.entries().end())
            w.folder = it->second;
        w.preferences = [&workspace, &preferences] {
            return workspace.read([&](const sl::workspace::WorkspaceState&) {
                std::vector<std::pair<std::string, std::string>> out;
                for (const auto& [k, v] : preferences.entries()) out.emplace_back(k, v);
                return out;
            });
        };
        w.storeFolder = [&workspace, &preferences](const std::string& folder) {
            workspace.edit([&](sl::workspace::WorkspaceState&) {
                if (auto r = preferences.write({{sl::store::prefkey::backupFolder, folder}}); !r)
                    sl::store::logError("Failed to save preferences:", r.error());
            });
        };
        w.passphrase = [&backupPassphrase] { return backupPassphrase.key(); };
        w.storePassphrase = [&backupPassphrase](const std::string& p) {
            std::string why;
            const auto where = backupPassphrase.save(p, &why);
            if (where == sl::store::KeyStorage::ThisRunOnly)
                sl::store::logError("Keyring unavailable, backup passphrase kept for this run only:", why);
            return where != sl::store::KeyStorage::ThisRunOnly;
        };
        w.applyPreferences = [&workspace, &preferences](const std::vector<std::pair<std::string, std::string>>& entries) {
            workspace.edit([&](sl::workspace::WorkspaceState& s) {
                std::vector<std::pair<std::string_view, std::string>> changes;
                for (const auto& [k, v] : entries)
                    if (k != sl::store::prefkey::geminiApiKey) changes.emplace_back(k, v);
                if (auto r = preferences.write(changes); !r)
                    sl::store::logError("Failed to save preferences:", r.error());
                const std::string key = s.settings.geminiApiKey;  // the key stays this computer's own
                s.settings = sl::workspace::settingsFromPreferences(preferences.read(), key);
                if (auto load = sl::app::languageSupport().load) s.texts = load(s.settings.lang);
            });
        };
        backups = sl::backup::registerBackupSchedule(shell, std::move(w));
    }
    sl::workspace::registerChartViewer(
        shell, sl::workspace::databaseClientSource([&database] { return database.ready.load(); }));
    sl::workspace::registerBirthDataTrust(
        shell, {[&preferences] {
                    const auto& e = preferences.entries();
                    const auto it = e.find(sl::store::prefkey::tzdataSeen);
                    return it == e.end() ? std::string() : it->second;
                },
                [&preferences](const std::string& value) {
                    if (auto r = preferences.write({{sl::store::prefkey::tzdataSeen, value}}); !r)
                        sl::store::logError("Failed to save preferences:", r.error());
                }});
    {
        sl::outreach::OutreachWiring outreach;
        outreach.saveDismissed = [&preferences](const std::map<std::string, std::string>& ops) {
            if (auto r = preferences.storeDismissedOps(ops); !r) sl::store::logError("Failed to save preferences:", r.error());
        };
        // The TimeMap needs the birthplace coordinates: looked up and stored
        // as the chart viewer does when they are missing.
        outreach.withCoordinates = [](const std::string& id) -> std::optional<sl::outreach::OutreachClient> {
            const auto& source = sl::workspace::chartClientSource();
            auto row = source.find ? source.find(id) : std::nullopt;
            if (!row) return std::nullopt;
            return sl::outreach::clientFromRow(source.ensureCoordinates ? source.ensureCoordinates(*row) : *row);
        };
        // The composer's chart PDF: the chart viewer's report of the client.
        outreach.prepareChartPdf = [](sl::workspace::ActionContext& cx, const std::string& clientId,
                                      const std::string& body) {
            return sl::workspace::prepareOutreachPdf(cx, sl::workspace::chartClientSource(), clientId, body);
        };
        sl::outreach::registerOutreach(shell, std::move(outreach));
    }
    // Last: the AI request preview stands above every window that asks.
    sl::ai::registerAi(shell);
    workspace.setAlertRefresher([&database] { database.refreshAlerts(); });
    workspace.setReopen([&database, dataDir, url = opts.databaseUrl, &workspace] {
        database.reopen(dataDir, url, workspace);
    });
    database.start(dataDir, opts.databaseUrl, workspace);

    desktop = desktop && host;
    if (host) {
        if (auto* icon = sl::server::findAsset(sl::server::builtinAssets(), "/icon.png"))
            host->setIconPng(sl::server::decompressedBody(*icon));
    }
    sl::server::BrowserServices browserServices;
    sl::ui::NativeServices* services = &browserServices;
    if (host) services = &host->services();

    sl::server::LocalServer server(workspace, screen, actions, *services, desktop ? nullptr : &browserServices);
    sl::server::ServerOptions serverOptions;
    serverOptions.port = opts.port;
    auto bound = server.bind(serverOptions);
    if (!bound) {
        std::fprintf(stderr, "starledger: %s\n", bound.error().c_str());
        database.stop();
        return 1;
    }
    server.start();
    backups->start();

    int exitCode = 0;
    if (desktop) {
        std::atomic<bool> windowClosed{false};
        std::thread signalWatcher([&] {
            waitForStop();
            if (!windowClosed) host->quit();
        });
        exitCode = host->run(server.url());
        // The window is closed: wake the watcher if no signal came.
        windowClosed = true;
        stopSignalHandler(0);
        signalWatcher.join();
    } else {
        std::printf("Starledger is serving at %s\n", server.url().c_str());
        std::printf("Open that address in a browser on this computer. Press Ctrl+C to stop.\n");
        std::fflush(stdout);
        waitForStop();
    }

    server.stop();
    // The backup at exit, when the newest is a day old or more.
    backups->stop();
    backups->tick();
    database.stop();
    return exitCode;
}
