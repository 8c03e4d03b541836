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
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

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
    std::string m_out;
};

}  // namespace sl::ui
