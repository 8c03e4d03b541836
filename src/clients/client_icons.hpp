#pragma once
// Icons of the client list, card and dashboard that the shared set lacks
// (same 24-unit line style, after the Lucide icon set, ISC licence).
#include "ui/html.hpp"

#include <string_view>

namespace sl::workspace {

enum class ClientIcon { Cake, Copy, Edit, Route, Orbit, Refresh, Message, ArrowLeft, Star, Sun, Moon };

void clientIcon(ui::Html& h, ClientIcon which, std::string_view extraClass = {});

}  // namespace sl::workspace
