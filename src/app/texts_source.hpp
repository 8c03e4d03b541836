#pragma once
// The interface languages and their text tables, as the workspace uses them.
#include "workspace/shell_actions.hpp"

namespace sl::app {

sl::workspace::LanguageSupport languageSupport();

}  // namespace sl::app
