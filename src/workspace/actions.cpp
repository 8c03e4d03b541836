/*
 * Gives action handlers typed access to the submitted form fields and keeps the table that leads
 * from an area and action to its handler. The checked readers build on required(), so an absent
 * field and a malformed one both end in BadRequest, while get() and find() report absence with an
 * empty string and nullptr. A second handler for the same pair is a logic_error instead, since
 * that is a mistake in the route setup and not in a request.
 */
#include "workspace/actions.hpp"

#include <charconv>
#include <cmath>

namespace sl::workspace {

std::string Form::get(std::string_view name) const {
    auto it = m_fields.find(name);
    return it == m_fields.end() ? std::string() : it->second;
}

bool Form::has(std::string_view name) const { return m_fields.find(name) != m_fields.end(); }

std::vector<std::string> Form::all(std::string_view name) const {
    std::vector<std::string> out;
    auto [b, e] = m_fields.equal_range(name);
    for (auto it = b; it != e; ++it) out.push_back(it->second);
    return out;
}

std::string Form::required(std::string_view name) const {
    auto it = m_fields.find(name);
    if (it == m_fields.end()) throw BadRequest("missing field " + std::string(name));
    return it->second;
}

std::size_t Form::index(std::string_view name, std::size_t size) const {
    const std::string text = required(name);
    // Digits only: a sign or a space is no position ("-1" must not wrap).
    std::size_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || text.front() == '-' || text.front() == '+' || ec != std::errc{} ||
        p != text.data() + text.size())
        throw BadRequest("bad " + std::string(name));
    // A size of 0 refuses every position; kAnySize lets through every value below the largest
    // size_t.
    if (v >= size) throw BadRequest(std::string(name) + " out of range");
    return v;
}

long long Form::integer(std::string_view name) const {
    const std::string value = required(name);
    std::string_view text = value;
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    long long v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be used up: "1 2" stops at the inner space and is refused, and so is
    // "+5".
    if (text.empty() || ec != std::errc{} || p != text.data() + text.size())
        throw BadRequest("bad " + std::string(name));
    return v;
}

double Form::number(std::string_view name) const {
    const std::string text = required(name);
    double v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars reads "inf" and "nan" without an error, hence the isfinite test; "1e999" already
    // fails as out of range.
    if (text.empty() || ec != std::errc{} || p != text.data() + text.size() || !std::isfinite(v))
        throw BadRequest("bad " + std::string(name));
    return v;
}

void ActionRegistry::add(std::string area, std::string action, ActionHandler handler) {
    auto key = std::make_pair(std::move(area), std::move(action));
    if (m_handlers.contains(key)) throw std::logic_error("action registered twice: " + key.first + "/" + key.second);
    m_handlers.emplace(std::move(key), std::move(handler));
}

const ActionHandler* ActionRegistry::find(std::string_view area, std::string_view action) const {
    auto it = m_handlers.find(std::make_pair(std::string(area), std::string(action)));
    // Points into the map, whose nodes stay put, so later add() calls don't invalidate it.
    return it == m_handlers.end() ? nullptr : &it->second;
}

}  // namespace sl::workspace
