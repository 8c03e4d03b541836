#pragma once
// The HTML writer every view renders through.
//
// Escaping is the default: element text and attribute values are always
// escaped, so a client name, a note or a search text can never become markup.
// Markup we generated ourselves (an icon, the chart wheel's SVG) goes in only
// through the calls that say so by name: raw() and trustedSvg(). Nothing read
// from the database or typed by the user may be passed to them.
//
//   Html h;
//   h.open("div", {{"class", "notebook-card"}, {"id", "dash"}});
//   h.leaf("h1", {{"class", "serif-heading"}}, texts.get("title"));
//   h.element("ul", {}, [&] { for (auto& c : clients) h.leaf("li", {}, c.name); });
//   h.close("div");
//   std::string page = h.take();
//
// New view code nests with what cannot be left open: a lambda body
// (h.with("ul", {…}, [&] { … })) or a scoped element that closes itself:
//   { auto row = h.scoped("li", {{"class", "row"}}); h.leaf("span", {}, name); }
// In debug builds close() checks that it closes the element that is open
// (std::logic_error otherwise), so a forgotten or crossed close shows at once.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sl::ui {

// One attribute. A flag attribute (disabled, checked, hx-preserve) is written
// without a value when `on` is true and left out when false.
struct Attr {
    std::string_view name;
    std::string_view value;
    bool on = true;
    bool flag = false;

    Attr(std::string_view n, std::string_view v) : name(n), value(v) {}
    Attr(std::string_view n, const std::string& v) : name(n), value(v) {}
    Attr(std::string_view n, const char* v) : name(n), value(v) {}
    // The attribute only when the condition holds (class="selected" …).
    Attr(std::string_view n, std::string_view v, bool when) : name(n), value(v), on(when) {}
};

// A value-less attribute that is present only when `when` is true.
inline Attr flag(std::string_view name, bool when = true) {
    Attr a{name, std::string_view{}, when};
    a.flag = true;
    return a;
}

using Attrs = std::initializer_list<Attr>;

// Escapes &, <, >, " and ' — safe in element text and in quoted attribute values.
void escapeInto(std::string& out, std::string_view text);
std::string escape(std::string_view text);

class Html {
public:
    Html() { m_out.reserve(16 * 1024); }

    // <tag a="v" …>
    Html& open(std::string_view tag, Attrs attrs = {});
    // <tag …a …b> — for components that add their own attributes to the caller's.
    Html& open(std::string_view tag, Attrs a, Attrs b);
    // </tag>
    Html& close(std::string_view tag);
    // A void element such as <input …> or <br>.
    Html& empty(std::string_view tag, Attrs attrs = {});
    // <tag …>escaped text</tag>
    Html& leaf(std::string_view tag, Attrs attrs, std::string_view text);
    // <tag …> body() </tag>
    Html& element(std::string_view tag, Attrs attrs, const std::function<void()>& body);
    // <tag …> body() </tag>, the body called directly (no std::function).
    template <class Body>
    Html& with(std::string_view tag, Attrs attrs, Body&& body) {
        open(tag, attrs);
        std::forward<Body>(body)();
        return close(tag);
    }

    // <tag …> now and </tag> when the returned guard goes out of scope.
    class [[nodiscard]] Scoped {
    public:
        Scoped(Html& h, std::string_view tag) : m_h(&h), m_tag(tag) {}
        Scoped(Scoped&& o) noexcept : m_h(std::exchange(o.m_h, nullptr)), m_tag(o.m_tag) {}
        Scoped(const Scoped&) = delete;
        Scoped& operator=(const Scoped&) = delete;
        Scoped& operator=(Scoped&&) = delete;
        ~Scoped() {
            if (m_h) m_h->close(m_tag);
        }

    private:
        Html* m_h;
        std::string_view m_tag;  // a literal tag name, as every view passes
    };
    Scoped scoped(std::string_view tag, Attrs attrs = {}) {
        open(tag, attrs);
        return Scoped(*this, tag);
    }
    // Escaped text.
    Html& text(std::string_view text);

    // Markup this program generated itself (constant fragments, icons). Never
    // pass data that came from the user, the database or the network.
    Html& raw(std::string_view trustedMarkup);
    // An SVG document this program drew (the chart wheel), placed as is.
    Html& trustedSvg(std::string_view svg) { return raw(svg); }

    const std::string& str() const { return m_out; }
    std::string take() { return std::move(m_out); }

private:
    void attrs(Attrs attrs);
    void pushOpen(std::string_view tag);
    std::string m_out;
    // The elements open right now; kept by debug builds only (nesting check).
    std::vector<std::string> m_open;
};

}  // namespace sl::ui
