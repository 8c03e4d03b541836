#include "workspace/actions.hpp"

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

void ActionRegistry::add(std::string area, std::string action, ActionHandler handler) {
    auto key = std::make_pair(std::move(area), std::move(action));
    if (m_handlers.contains(key)) throw std::logic_error("action registered twice: " + key.first + "/" + key.second);
    m_handlers.emplace(std::move(key), std::move(handler));
}

const ActionHandler* ActionRegistry::find(std::string_view area, std::string_view action) const {
    auto it = m_handlers.find(std::make_pair(std::string(area), std::string(action)));
    return it == m_handlers.end() ? nullptr : &it->second;
}

}  // namespace sl::workspace
