#include "ui/page_events.hpp"

#include <nlohmann/json.hpp>

namespace sl::ui {

namespace {
thread_local PageEvents* t_current = nullptr;

const char* kindName(PageEvent::Kind k) {
    switch (k) {
    case PageEvent::Kind::Alert: return "alert";
    case PageEvent::Kind::Download: return "download";
    case PageEvent::Kind::OpenWindow: return "open";
    case PageEvent::Kind::ScrollTop: return "scroll-top";
    case PageEvent::Kind::Confirm: return "confirm";
    case PageEvent::Kind::Announce: return "announce";
    }
    return "alert";
}
}  // namespace

std::string PageEvents::headerJson() const {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& e : m_list) {
        nlohmann::json item = {{"kind", kindName(e.kind)}, {"value", e.value}};
        if (e.kind == PageEvent::Kind::Confirm) {
            item["action"] = e.action;
            item["source"] = e.source;
        }
        list.push_back(std::move(item));
    }
    nlohmann::json root = {{"sl:events", {{"list", list}}}};
    // ensure_ascii: \uXXXX for everything outside ASCII; invalid UTF-8 is
    // replaced instead of throwing.
    return root.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

PageEvents* currentPageEvents() { return t_current; }

ScopedPageEvents::ScopedPageEvents(PageEvents& events) : m_previous(t_current) { t_current = &events; }
ScopedPageEvents::~ScopedPageEvents() { t_current = m_previous; }

}  // namespace sl::ui
