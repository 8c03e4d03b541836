#pragma once
// What a feature receives to plug itself in (the recipe: workspace.hpp and
// docs/architecture.md).
#include "workspace/actions.hpp"
#include "workspace/screen.hpp"
#include "workspace/workspace.hpp"

namespace sl::workspace {

struct Shell {
    Workspace& workspace;
    Screen& screen;
    ActionRegistry& actions;

    // The open database, or nullptr while it is not ready (Workspace::setDatabase).
    store::Database* database() const { return workspace.database(); }
};

}  // namespace sl::workspace
