#pragma once
// The one screen and the places features draw into.
//
//   #app
//   ├─ #sidebar   header (name, language menu, "Local") · search
//   │             · #list-controls (status switch, Slot::SidebarFilters)
//   │             · #client-list (Slot::SidebarList)
//   │             · action block (Slot::SidebarActions, then Settings + panel)
//   │             · Slot::SidebarBottom
//   ├─ #main      the first main view that draws (addMainView), else the
//   │             dashboard: heading, subtitle, Slot::DashboardPanels
//   │             (the client card is such a view: Slot::Card* inside it)
//   └─ #dialogs   every open dialog (addDialog), in registration order
//
// A response names the regions it re-renders; each goes to the page as an
// out-of-band morph swap of the element with that id.
#include "ui/html.hpp"
#include "ui/texts.hpp"
#include "workspace/state.hpp"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sl::workspace {

// The card slots are drawn by the client card while a client is selected
// (s.slice<SelectedClient>()): CardPackages above the session history in the
// left column, CardSessions as that history (the card's own plain list shows
// while nothing is registered), CardSessionForm in the right column above
// "Return to Dashboard".
enum class Slot {
    SidebarFilters,
    SidebarList,
    SidebarActions,
    SidebarBottom,
    DashboardPanels,
    CardPackages,
    CardSessions,
    CardSessionForm,
    CardBirthNote,  // under the birth data: where the birth instant comes from
    SettingsPanel,  // inside the open settings panel, above Save (backups …)
};

// ListControls is the status switch with its counts and the filters under
// it (not the search field): what a new client or a status change alters in
// the sidebar besides the list.
enum class Region { App, Sidebar, ListControls, ClientList, Settings, Main, Dialogs };
std::string_view regionId(Region r);
bool regionFromId(std::string_view id, Region& out);

using SlotView = std::function<void(ui::Html&, const WorkspaceState&, const ui::Texts&)>;
using MainView = std::function<bool(ui::Html&, const WorkspaceState&, const ui::Texts&)>;

struct DialogSpec {
    std::string id;
    std::function<bool(const WorkspaceState&)> isOpen;
    SlotView render;                                  // draws with ui::renderDialog
    std::function<void(WorkspaceState&)> close;       // backdrop, Close, Escape
};

class Screen {
public:
    void addSlot(Slot slot, int order, SlotView view);
    void addMainView(int order, MainView view);
    void addDialog(DialogSpec spec);
    const DialogSpec* dialog(std::string_view id) const;
    // Draws the views of a slot in order; false when none is registered. For
    // views that hold slots of their own (the client card's sections).
    bool drawSlot(ui::Html& h, Slot slot, const WorkspaceState& s) const;
    // A feature's own built-in style sheet or script ("/clients.css"); add the
    // file to the asset list in src/server/CMakeLists.txt.
    void addStylesheet(std::string href) { m_stylesheets.push_back(std::move(href)); }
    void addScript(std::string src) { m_scripts.push_back(std::move(src)); }

    void renderApp(ui::Html& h, const WorkspaceState& s) const;
    void renderRegion(ui::Html& h, Region r, const WorkspaceState& s) const;
    // The full document for GET / (page shell around the app).
    std::string renderDocument(const WorkspaceState& s) const;

private:
    void renderSlot(ui::Html& h, Slot slot, const WorkspaceState& s) const;
    void renderSidebar(ui::Html& h, const WorkspaceState& s) const;
    void renderListControls(ui::Html& h, const WorkspaceState& s) const;
    void renderClientList(ui::Html& h, const WorkspaceState& s) const;
    void renderMain(ui::Html& h, const WorkspaceState& s) const;
    void renderDialogs(ui::Html& h, const WorkspaceState& s) const;

    std::multimap<std::pair<Slot, int>, SlotView> m_slots;
    std::multimap<int, MainView> m_mainViews;
    std::vector<DialogSpec> m_dialogs;
    std::vector<std::string> m_stylesheets;
    std::vector<std::string> m_scripts;
};

}  // namespace sl::workspace
