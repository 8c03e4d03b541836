#pragma once
// The shell's own state changes: language, dialogs, the sidebar's search and
// status switch, and the settings panel.
#include "ui/texts.hpp"
#include "workspace/settings_store.hpp"
#include "workspace/shell.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sl::workspace {

struct LanguageSupport {
    std::vector<LanguageChoice> languages;                 // complete tables, menu order
    std::function<ui::Texts(const std::string& code)> load;  // the table of a code
};

// Registers the shell's actions and puts the languages into the state.
void registerShell(Shell& shell, LanguageSupport languages, SettingsStore store);

// Applies the panel's fields to the in-memory settings (nothing is stored).
// Exposed for tests.

void applySettingsForm(Settings& s, const Form& form);

// Save refuses tax rates that are typing errors (not a decimal number, or
// more than four decimals) while the tax group is on: the message naming the
// first such component, or nothing when every rate is usable. 0, 100 and
// rates outside [0, 100] are no error: they are clamped, and 0 adds nothing. The rates as typed in
// this submission count (the in-memory values are clamped as they are
// edited, which would hide a refused entry).
std::optional<std::string> refusedTaxRate(const Settings& s, const Form& form, const ui::Texts& texts);

}  // namespace sl::workspace
