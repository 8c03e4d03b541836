#pragma once
// Line icons the journal, packages and calendar need beyond the shared set
// (24-unit grid, stroke in the current colour; shapes after Lucide, ISC).
#include "ui/html.hpp"

namespace sl::billing {

enum class ExtraIcon { Clock, Mic, Stop, Package, Message, X, Lightbulb, Pencil };

void extraIcon(ui::Html& h, ExtraIcon which, std::string_view extraClass = {});

}  // namespace sl::billing
