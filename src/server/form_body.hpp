#pragma once
// Reads an application/x-www-form-urlencoded request body as it arrives.
//
// Why not the HTTP library's own form parsing: it refuses every such body over
// 8 KiB outright (a long session note would be lost with a bare 413) and keeps
// the whole body in memory twice. Here each field is decoded as its bytes
// come in, a field longer than the limit is noted by name and its excess
// dropped, so the answer can say which field was too long.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sl::server {

// True when `s` is well-formed UTF-8 (no overlong form, surrogate or code
// point past U+10FFFF): what a browser sends and the database stores.
bool isUtf8(std::string_view s);

class FormBodyParser {
public:
    // `fieldLimit`: most bytes one field's name or value may hold once decoded.
    explicit FormBodyParser(std::size_t fieldLimit) : m_limit(fieldLimit) {}

    // The next bytes of the body, in order; any split is allowed (even inside
    // a %XX escape).
    void feed(std::string_view chunk);

    // Ends the body and returns the fields in the order received. A '+' is a
    // space, %XX a byte; a '%' not followed by two hex digits stays as it is.
    std::multimap<std::string, std::string> finish();

    // The name of the first field whose name or value went past the limit
    // (its value is cut at the limit and must not be used).
    const std::optional<std::string>& tooLong() const { return m_tooLong; }

private:
    void put(char c);
    void endField();

    std::size_t m_limit;
    std::multimap<std::string, std::string> m_fields;
    std::string m_name;
    std::string m_value;
    bool m_inValue = false;
    bool m_over = false;
    // A '%' escape that is still incomplete: the '%' and up to one hex digit.
    std::string m_escape;
    std::optional<std::string> m_tooLong;
};

}  // namespace sl::server
