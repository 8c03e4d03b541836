/*
 * Draws one of a fixed set of icons by looking up its inner SVG shapes and passing them to the
 * shared icon frame. The lookup keeps no state, and its views point at string literals, so they
 * stay valid for the whole run.
 */
#include "clients/client_icons.hpp"

#include "ui/icons.hpp"

namespace sl::workspace {

namespace {

// Returns the shapes only, without an svg element around them, because the frame is added by the
// caller. Raw string literals let the markup keep its double quotes unescaped.
std::string_view shape(ClientIcon which) {
    switch (which) {
    case ClientIcon::Cake:
        return R"(<path d="M20 21v-8a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v8"/><path d="M4 16s.5-1 2-1 2.5 2 4 2 2.5-2 4-2 2.5 2 4 2 2-1 2-1"/><path d="M2 21h20"/><path d="M7 8v3"/><path d="M12 8v3"/><path d="M17 8v3"/><path d="M7 4h.01"/><path d="M12 4h.01"/><path d="M17 4h.01"/>)";
    case ClientIcon::Copy:
        return R"(<rect width="14" height="14" x="8" y="8" rx="2"/><path d="M4 16c-1.1 0-2-.9-2-2V4c0-1.1.9-2 2-2h10c1.1 0 2 .9 2 2"/>)";
    case ClientIcon::Edit:
        return R"(<path d="M12 20h9"/><path d="M16.5 3.5a2.12 2.12 0 0 1 3 3L7 19l-4 1 1-4Z"/>)";
    case ClientIcon::Route:
        return R"(<circle cx="6" cy="19" r="3"/><path d="M9 19h8.5a3.5 3.5 0 0 0 0-7h-11a3.5 3.5 0 0 1 0-7H15"/><circle cx="18" cy="5" r="3"/>)";
    case ClientIcon::Orbit:
        // Coordinates have to stay inside the 24-unit box: the ring, centred on 12 with radius 9,
        // spans 3 to 21.
        return R"(<circle cx="12" cy="12" r="3"/><circle cx="12" cy="12" r="9"/><circle cx="19" cy="5" r="2"/>)";
    case ClientIcon::Refresh:
        return R"(<path d="M21 12a9 9 0 1 1-3-6.7L21 8"/><path d="M21 3v5h-5"/>)";
    case ClientIcon::Message:
        return R"(<path d="M7.9 20A9 9 0 1 0 4 16.1L2 22Z"/>)";
    case ClientIcon::ArrowLeft: return R"(<path d="m12 19-7-7 7-7"/><path d="M19 12H5"/>)";
    case ClientIcon::Star:
        return R"(<path d="M11.5 2.3a.5.5 0 0 1 1 0l2.3 4.7a2 2 0 0 0 1.5 1.1l5.2.8a.5.5 0 0 1 .3.9l-3.8 3.7a2 2 0 0 0-.6 1.8l.9 5.2a.5.5 0 0 1-.8.5l-4.6-2.5a2 2 0 0 0-1.9 0l-4.6 2.5a.5.5 0 0 1-.8-.5l.9-5.2a2 2 0 0 0-.6-1.8L2.2 9.8a.5.5 0 0 1 .3-.9l5.2-.8a2 2 0 0 0 1.5-1.1z"/>)";
    case ClientIcon::Sun:
        return R"(<circle cx="12" cy="12" r="4"/><path d="M12 2v2"/><path d="M12 20v2"/><path d="m4.9 4.9 1.4 1.4"/><path d="m17.7 17.7 1.4 1.4"/><path d="M2 12h2"/><path d="M20 12h2"/><path d="m6.3 17.7-1.4 1.4"/><path d="m19.1 4.9-1.4 1.4"/>)";
    case ClientIcon::Moon: return R"(<path d="M12 3a6 6 0 0 0 9 9 9 9 0 1 1-9-9Z"/>)";
    }
    // Reached only for a value with no case above, such as a newly added enumerator; the frame
    // then gets empty shapes.
    return {};
}

}  // namespace

void clientIcon(ui::Html& h, ClientIcon which, std::string_view extraClass) {
    ui::iconFrame(h, shape(which), extraClass);
}

}  // namespace sl::workspace
