#include "billing/billing_icons.hpp"

#include "ui/icons.hpp"

#include <string>

namespace sl::billing {

namespace {
std::string_view pathsOf(ExtraIcon i) {
    switch (i) {
        case ExtraIcon::Clock: return R"(<circle cx="12" cy="12" r="10"/><path d="M12 6v6l4 2"/>)";
        case ExtraIcon::Mic:
            return R"(<path d="M12 2a3 3 0 0 0-3 3v7a3 3 0 0 0 6 0V5a3 3 0 0 0-3-3z"/><path d="M19 10v2a7 7 0 0 1-14 0v-2"/><path d="M12 19v3"/>)";
        case ExtraIcon::Stop: return R"(<rect x="6" y="6" width="12" height="12" rx="2"/>)";
        case ExtraIcon::Package:
            return R"(<path d="M21 8l-9-5-9 5 9 5 9-5z"/><path d="M3 8v8l9 5 9-5V8"/><path d="M12 13v8"/>)";
        case ExtraIcon::Message:
            return R"(<path d="M21 11.5a8.4 8.4 0 0 1-12.2 7.5L3 21l2-5.6A8.5 8.5 0 1 1 21 11.5z"/>)";
        case ExtraIcon::X: return R"(<path d="M18 6 6 18"/><path d="m6 6 12 12"/>)";
        case ExtraIcon::Lightbulb:
            return R"(<path d="M9 18h6"/><path d="M10 22h4"/><path d="M12 2a7 7 0 0 0-4 12.7V17h8v-2.3A7 7 0 0 0 12 2z"/>)";
        case ExtraIcon::Pencil:
            return R"(<path d="M17 3a2.8 2.8 0 0 1 4 4L7.5 20.5 2 22l1.5-5.5z"/><path d="m15 5 4 4"/>)";
    }
    return "";
}
}  // namespace

void extraIcon(ui::Html& h, ExtraIcon which, std::string_view extraClass) {
    ui::iconFrame(h, pathsOf(which), extraClass);  // constant shapes of this file
}

}  // namespace sl::billing
