#include "ui/plural_message.hpp"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace sl::ui {

namespace {

// The parsed text: literal runs, {name} arguments, plural arguments and "#".
struct Node;
using Message = std::vector<Node>;

struct Branch {
    std::string selector;  // "one", "other" … or "=2"
    Message message;
};

struct Node {
    enum class Kind { Literal, Simple, Plural, Pound } kind = Kind::Literal;
    std::string text;  // literal text, or the argument's name
    std::vector<Branch> branches;
};

class Parser {
public:
    explicit Parser(std::string_view s) : m_s(s) {}

    std::expected<Message, std::string> parseAll() {
        auto m = message(false);
        if (!m) return m;
        if (m_i != m_s.size()) return std::unexpected(fault("a \"}\" closes nothing"));
        return m;
    }

private:
    std::string fault(std::string_view what) const { return std::string(what) + " at byte " + std::to_string(m_i); }

    static bool isNameChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }

    void skipSpace() {
        while (m_i < m_s.size() && (m_s[m_i] == ' ' || m_s[m_i] == '\t' || m_s[m_i] == '\n')) ++m_i;
    }

    std::string name() {
        const std::size_t from = m_i;
        while (m_i < m_s.size() && isNameChar(m_s[m_i])) ++m_i;
        return std::string(m_s.substr(from, m_i - from));
    }

    static void appendLiteral(Message& m, std::string_view text) {
        if (text.empty()) return;
        if (m.empty() || m.back().kind != Node::Kind::Literal) m.push_back({Node::Kind::Literal, {}, {}});
        m.back().text.append(text);
    }

    // Text up to the "}" that closes a branch (not consumed) or the end.
    std::expected<Message, std::string> message(bool inPlural) {
        Message m;
        while (m_i < m_s.size()) {
            const char c = m_s[m_i];
            if (c == '}') {
                if (!inPlural) return std::unexpected(fault("a \"}\" closes nothing"));
                return m;
            }
            if (c == '\'') {
                const char next = m_i + 1 < m_s.size() ? m_s[m_i + 1] : '\0';
                if (next == '\'') {
                    appendLiteral(m, "'");
                    m_i += 2;
                } else if (next == '{' || next == '}' || (inPlural && next == '#')) {
                    // Quoted literal up to the next lone apostrophe.
                    m_i += 1;
                    std::string quoted;
                    for (;;) {
                        if (m_i >= m_s.size()) return std::unexpected(fault("a quoted text is not closed"));
                        if (m_s[m_i] == '\'') {
                            if (m_i + 1 < m_s.size() && m_s[m_i + 1] == '\'') {
                                quoted += '\'';
                                m_i += 2;
                                continue;
                            }
                            ++m_i;
                            break;
                        }
                        quoted += m_s[m_i++];
                    }
                    appendLiteral(m, quoted);
                } else {
                    appendLiteral(m, "'");
                    ++m_i;
                }
                continue;
            }
            if (c == '#' && inPlural) {
                m.push_back({Node::Kind::Pound, {}, {}});
                ++m_i;
                continue;
            }
            if (c == '{') {
                auto arg = argument();
                if (!arg) return std::unexpected(arg.error());
                m.push_back(std::move(*arg));
                continue;
            }
            const std::size_t from = m_i;
            while (m_i < m_s.size() && m_s[m_i] != '}' && m_s[m_i] != '\'' && m_s[m_i] != '{' &&
                   !(inPlural && m_s[m_i] == '#'))
                ++m_i;
            appendLiteral(m, m_s.substr(from, m_i - from));
        }
        if (inPlural) return std::unexpected(fault("a branch is not closed"));
        return m;
    }

    std::expected<Node, std::string> argument() {
        ++m_i;  // "{"
        skipSpace();
        Node n;
        n.text = name();
        if (n.text.empty()) return std::unexpected(fault("an argument has no name"));
        skipSpace();
        if (m_i < m_s.size() && m_s[m_i] == '}') {
            ++m_i;
            n.kind = Node::Kind::Simple;
            return n;
        }
        if (m_i >= m_s.size() || m_s[m_i] != ',') return std::unexpected(fault("an argument is not closed"));
        ++m_i;
        skipSpace();
        if (name() != "plural") return std::unexpected(fault("only plural arguments are known"));
        skipSpace();
        if (m_i >= m_s.size() || m_s[m_i] != ',') return std::unexpected(fault("a plural argument lacks its \",\""));
        ++m_i;
        n.kind = Node::Kind::Plural;
        for (;;) {
            skipSpace();
            if (m_i >= m_s.size()) return std::unexpected(fault("a plural argument is not closed"));
            if (m_s[m_i] == '}') {
                ++m_i;
                break;
            }
            Branch b;
            if (m_s[m_i] == '=') {
                ++m_i;
                const std::size_t from = m_i;
                while (m_i < m_s.size() && m_s[m_i] >= '0' && m_s[m_i] <= '9') ++m_i;
                if (m_i == from) return std::unexpected(fault("\"=\" must be followed by a whole number"));
                b.selector = "=" + std::string(m_s.substr(from, m_i - from));
            } else {
                b.selector = name();
                if (b.selector.empty()) return std::unexpected(fault("a branch has no selector"));
                if (b.selector == "offset") return std::unexpected(fault("offset is not supported"));
            }
            skipSpace();
            if (m_i >= m_s.size() || m_s[m_i] != '{') return std::unexpected(fault("a selector lacks its \"{\""));
            ++m_i;
            auto body = message(true);
            if (!body) return std::unexpected(body.error());
            ++m_i;  // "}"
            b.message = std::move(*body);
            n.branches.push_back(std::move(b));
        }
        if (n.branches.empty()) return std::unexpected(fault("a plural argument has no branch"));
        return n;
    }

    std::string_view m_s;
    std::size_t m_i = 0;
};

const std::string* valueOf(const MessageValues& values, std::string_view name) {
    for (const auto& [k, v] : values)
        if (k == name) return &v;
    return nullptr;
}

double countOf(const MessageValues& values, const MessageCounts& counts, std::string_view name, bool& known) {
    for (const auto& [k, v] : counts)
        if (k == name) {
            known = true;
            return v;
        }
    known = false;
    const std::string* v = valueOf(values, name);
    if (!v || v->empty()) return 0;
    char* end = nullptr;
    const double d = std::strtod(v->c_str(), &end);
    known = end == v->c_str() + v->size() && std::isfinite(d);
    return d;
}

std::string countText(double d) {
    if (d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
    return std::to_string(d);
}

struct Context {
    const MessageValues& values;
    const MessageCounts& counts;
    std::string_view code;
    PluralCategoryFn category;
};

void render(const Message& m, const Context& cx, const std::string* pound, std::string& out) {
    for (const Node& n : m) {
        switch (n.kind) {
            case Node::Kind::Literal: out += n.text; break;
            case Node::Kind::Pound:
                if (pound) out += *pound;
                break;
            case Node::Kind::Simple:
                if (const std::string* v = valueOf(cx.values, n.text)) out += *v;
                else out.append("{").append(n.text).append("}");
                break;
            case Node::Kind::Plural: {
                bool known = false;
                const double count = countOf(cx.values, cx.counts, n.text, known);
                const Branch* chosen = nullptr;
                if (known) {
                    for (const Branch& b : n.branches)
                        if (b.selector.starts_with('=') && std::strtod(b.selector.c_str() + 1, nullptr) == count) {
                            chosen = &b;
                            break;
                        }
                    if (!chosen) {
                        const std::string_view keyword = cx.category(cx.code, count);
                        for (const Branch& b : n.branches)
                            if (b.selector == keyword) {
                                chosen = &b;
                                break;
                            }
                    }
                }
                if (!chosen)
                    for (const Branch& b : n.branches)
                        if (b.selector == "other") {
                            chosen = &b;
                            break;
                        }
                if (!chosen) chosen = &n.branches.back();
                const std::string* shown = valueOf(cx.values, n.text);
                const std::string fallback = shown ? std::string() : countText(count);
                render(chosen->message, cx, shown ? shown : &fallback, out);
                break;
            }
        }
    }
}

void collect(const Message& m, MessageShape& shape) {
    for (const Node& n : m) {
        if (n.kind == Node::Kind::Simple) shape.simple.push_back(n.text);
        if (n.kind != Node::Kind::Plural) continue;
        PluralArgument p{n.text, {}, {}};
        for (const Branch& b : n.branches) (b.selector.starts_with('=') ? p.exact : p.keywords).push_back(b.selector);
        shape.plurals.push_back(std::move(p));
        for (const Branch& b : n.branches) collect(b.message, shape);
    }
}

}  // namespace

std::string_view englishPluralCategory(std::string_view, double count) { return count == 1 ? "one" : "other"; }

bool hasPluralArgument(std::string_view text) {
    // Cheap test first: every table text passes through here on each fill.
    for (std::size_t at = text.find("plural"); at != std::string_view::npos; at = text.find("plural", at + 1)) {
        std::size_t i = at;
        while (i > 0 && (text[i - 1] == ' ' || text[i - 1] == '\t')) --i;
        if (i > 0 && text[i - 1] == ',') return true;
    }
    return false;
}

std::string formatMessage(std::string_view text, const MessageValues& values, const MessageCounts& counts,
                          std::string_view languageCode, PluralCategoryFn category) {
    auto parsed = Parser(text).parseAll();
    if (!parsed) return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    render(*parsed, Context{values, counts, languageCode, category ? category : englishPluralCategory}, nullptr,
           out);
    return out;
}

std::expected<MessageShape, std::string> parseMessageShape(std::string_view text) {
    auto parsed = Parser(text).parseAll();
    if (!parsed) return std::unexpected(parsed.error());
    MessageShape shape;
    collect(*parsed, shape);
    return shape;
}

}  // namespace sl::ui
