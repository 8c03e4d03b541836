#pragma once
// Actions: POST /act/<area>/<action>. The server finds the handler, runs it,
// then answers with the regions the handler asked for (the whole screen
// unless narrowed) and the page events it queued (alerts, downloads …).
#include "ui/native_services.hpp"
#include "ui/page_events.hpp"
#include "workspace/screen.hpp"
#include "workspace/workspace.hpp"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sl::workspace {

// An action refused because of what the request carried (unknown key, bad
// value). The server answers 400 with no data; a bug is a plain exception.
struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The submitted form fields (application/x-www-form-urlencoded, as htmx sends
// them: the element's own value, the enclosing form for POSTs, and hx-vals).
//
// The reader every action uses: get/has/all for what may be missing, and the
// checked readers, which refuse the request (BadRequest, answered 400) rather
// than guess when a field a control always sends is absent or malformed.
class Form {
public:
    Form() = default;
    explicit Form(const std::multimap<std::string, std::string>& fields) : m_fields(fields.begin(), fields.end()) {}
    // The first value of a field, or "" when absent.
    std::string get(std::string_view name) const;
    bool has(std::string_view name) const;
    std::vector<std::string> all(std::string_view name) const;

    // The field's value; BadRequest when the field is absent.
    std::string required(std::string_view name) const;
    // A position in a list of `size` entries: decimal digits only, below
    // `size`. Leave `size` out where a stale position is harmless (the list
    // changed while the click was under way): any count then passes.
    std::size_t index(std::string_view name, std::size_t size = kAnySize) const;
    // A whole number, spaces around it allowed ("-3", " 12 ").
    long long integer(std::string_view name) const;
    // A finite decimal number ("41.0082", "-0.5", "1e3").
    double number(std::string_view name) const;

    static constexpr std::size_t kAnySize = static_cast<std::size_t>(-1);

private:
    std::multimap<std::string, std::string, std::less<>> m_fields;
};

class ActionContext {
public:
    ActionContext(Workspace& ws, ui::NativeServices& services, ui::PageEvents& events, const Form& form)
        : form(form), m_ws(ws), m_services(services), m_events(events) {}

    const Form& form;

    template <class F>
    decltype(auto) edit(F&& f) {
        return m_ws.edit(std::forward<F>(f));
    }
    Workspace& workspace() { return m_ws; }
    // The open database, or nullptr while it is not ready.
    store::Database* database() const { return m_ws.database(); }
    ui::NativeServices& services() { return m_services; }

    // Runs the change cycle; call inside edit().
    void changeCycle(WorkspaceState& s, Change c = {}, const ReloadScope& scope = {}) { m_ws.changeCycle(s, c, scope); }

    void alert(std::string text) { m_events.alert(std::move(text)); }
    ui::PageEvents& events() { return m_events; }

    // Narrows the answer to these regions (default: the whole screen).
    // (also after noRerender: an action that found something to show after all)
    void rerender(Region r) {
        m_none = false;
        m_regions.insert(r);
    }
    // Answers with no markup at all (the page keeps what it shows).
    void noRerender() { m_none = true; }

    std::set<Region> regions() const {
        if (m_none) return {};
        if (m_regions.empty()) return {Region::App};
        return m_regions;
    }

private:
    Workspace& m_ws;
    ui::NativeServices& m_services;
    ui::PageEvents& m_events;
    std::set<Region> m_regions;
    bool m_none = false;
};

using ActionHandler = std::function<void(ActionContext&)>;

class ActionRegistry {
public:
    // Area and action are lower-case words with dashes ("settings", "house-system").
    void add(std::string area, std::string action, ActionHandler handler);
    // A named action of a feature that needs its wiring object (database,
    // services): the route table reads
    //     actions.add("client-form", "save", feature, saveClientForm);
    // with `void saveClientForm(const ClientsFeature&, ActionContext&)`.
    template <class Wiring>
    void add(std::string area, std::string action, std::shared_ptr<const Wiring> wiring,
             void (*handler)(const Wiring&, ActionContext&)) {
        add(std::move(area), std::move(action),
            [wiring = std::move(wiring), handler](ActionContext& cx) { handler(*wiring, cx); });
    }
    const ActionHandler* find(std::string_view area, std::string_view action) const;

private:
    std::map<std::pair<std::string, std::string>, ActionHandler, std::less<>> m_handlers;
};

}  // namespace sl::workspace
