#pragma once
// The interface state: what the page's memory held in a browser application.
// One WorkspaceState per process, reached only through Workspace (one mutex).
#include "ui/texts.hpp"
#include "workspace/clock.hpp"
#include "workspace/settings.hpp"

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

namespace sl::workspace {

enum class DbPhase { Loading, Ready, Failed };

struct LanguageChoice {
    std::string code;   // "en"
    std::string label;  // "English 🇺🇸"
};

struct WorkspaceState {
    // "Now" and "today" for every screen and action (tests fix it).
    Clock clock;

    // Language and its texts; switching replaces both.
    ui::Texts texts;
    // The languages whose table is complete, in menu order.
    std::vector<LanguageChoice> languages;

    // The database service's phase; while Loading the screen shows a loading
    // line, after Failed the error text stands where the data would be.
    DbPhase db = DbPhase::Loading;
    std::string dbError;
    // The database server went away and could not be reached again (as of the
    // last change cycle): a banner says that changes cannot be saved.
    bool dbLost = false;
    // The database is a server other programs may write to as well: the page
    // waits for their changes (GET /live) and redraws when one arrives. With
    // the program's own cluster nothing else can write, and the page does not.
    bool liveUpdates = false;
    // The shared server as the banner names it (the connection string
    // without its password); empty with the program's own cluster.
    std::string serverName;
    // A transit-alert refresh was asked for (the first one starts with the
    // opening) and its list is not published yet: views showing figures
    // from the alert list poll for the redraw meanwhile. Since when, in UTC
    // milliseconds; a refresh that never publishes (it failed) stops the
    // polling after kAlertsPollLimitMs.
    bool alertsPending = false;
    std::int64_t alertsPendingSinceMs = 0;
    static constexpr std::int64_t kAlertsPollLimitMs = 60'000;
    bool alertsPollWanted() const {
        return alertsPending && clock.nowUtcMs() - alertsPendingSinceMs < kAlertsPollLimitMs;
    }

    // The astrologer's settings, current values for this run.
    Settings settings;
    // False when no usable system keyring was found: the API key is then kept
    // for this run only, and the settings panel says so.
    bool keyringAvailable = true;

    // What the About window shows of this run: the program's version and
    // the data folder (set once at start).
    std::string programVersion;
    std::string dataFolder;

    // Sidebar state that lives for the run and is never stored.
    bool settingsOpen = false;
    bool aboutOpen = false;
    bool languageMenuOpen = false;
    std::string search;
    std::string statusFilter = "all";  // "all" | "active" | "passive"
    std::string tagFilter;
    // Rows of the filtered client list asked for so far (the list grows a
    // page at a time as it scrolls; 0 = the first page). A new search text,
    // status or tag sets it back to 0.
    std::size_t listRequested = 0;

    // Status counts shown in the switch (over all clients, ignoring search and
    // tag); the client list fills them on every reload.
    struct Counts {
        int all = 0, active = 0, passive = 0;
    } counts;

    // The preferences file could not be read whole at start and was kept
    // aside under this name (what could be read is in use): a notice at the
    // top of the screen says so until it is closed.
    std::string preferencesKeptAs;

    // Dialogs shown enlarged; a dialog leaves this set when it closes.
    std::set<std::string> enlargedDialogs;

    // Feature state: each feature keeps its own record here, created empty on
    // first use. Only ever touched under the workspace lock, like the rest.
    template <class T>
    T& slice() const {
        auto& p = m_slices[std::type_index(typeid(T))];
        if (!p) p = std::make_shared<T>();
        return *static_cast<T*>(p.get());
    }

private:
    mutable std::map<std::type_index, std::shared_ptr<void>> m_slices;
};

}  // namespace sl::workspace
