#pragma once
// Revenue analytics and the data explorer as one feature of the screen.
//
// Routes (POST /act/…):
//   revenue/open · revenue/coach
//   explorer/open tab · explorer/tab tab · explorer/search search ·
//   explorer/sort key · explorer/more shown · explorer/open-client client ·
//   explorer/download · explorer/csv-text (the page copies the answer's text)
#include "practice/explorer.hpp"
#include "practice/revenue.hpp"
#include "workspace/shell.hpp"
#include "workspace/workspace_data.hpp"

#include <memory>
#include <string>
#include <unordered_set>

namespace sl::practice {

// The workspace lists in typed form with the explorer's folded texts, made
// when a practice view first needs them after a reload (or a language
// switch); dropped by the next reload.
struct PracticeSnapshot {
    std::vector<ClientRecord> clients;
    std::vector<billing::Session> sessions;
    std::vector<billing::Package> packages;
    std::unordered_map<std::string, ClientStats> stats;
    std::unordered_set<std::string> clientIds;
    // Made when the explorer first needs it (the revenue window does not).
    mutable std::unique_ptr<ExplorerIndex> index;
    std::string language;
};

// The feature's interface state (a slice of WorkspaceState).
struct PracticeState {
    bool revenueOpen = false;
    ExplorerTab tab = ExplorerTab::Closed;
    // Kept across closing and reopening; choosing a tab inside the dialog
    // resets both.
    std::string search;
    ExplorerSort sort;
    std::size_t shown = 0;  // rows drawn (0 = the first page)
    // The CSV text of the last copy request, carried by that one answer.
    std::string clipboard;
    // The AI coaching answer under its button, until the revenue window closes.
    std::string coaching;
    std::shared_ptr<PracticeSnapshot> snapshot;
};

// The snapshot for the state's current lists and language (made when stale).
const PracticeSnapshot& practiceSnapshot(const workspace::WorkspaceState& s);

// The explorer's index over the snapshot (made on first use).
const ExplorerIndex& explorerIndex(const workspace::WorkspaceState& s);

// The annual revenue figure of the dashboard, for the workspace reload.
workspace::AnnualRevenueRule annualRevenueRule();

void registerPractice(workspace::Shell& shell);

}  // namespace sl::practice
