#pragma once
// The three native commands. The desktop window implements them with GTK's
// save dialog and the system's default handler (src/host); browser mode turns
// saves into downloads and links into new windows (src/server).
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace sl::ui {

class NativeServices {
public:
    virtual ~NativeServices() = default;

    // Shows a save dialog suggesting defaultName with a "PDF Document" filter.
    // true: written; false: the user cancelled; error: the OS error text.
    virtual std::expected<bool, std::string> savePdf(const std::vector<std::uint8_t>& bytes,
                                                     const std::string& defaultName) = 0;

    // As savePdf for text, written as UTF-8 bytes exactly as given (a leading
    // U+FEFF becomes EF BB BF; an empty text writes an empty file).
    virtual std::expected<bool, std::string> saveText(const std::string& content,
                                                      const std::string& defaultName) = 0;

    // Opens an http, https, mailto or tel URL with the system's default
    // program; any other scheme is refused with an error.
    virtual std::expected<void, std::string> openExternal(const std::string& url) = 0;
};

}  // namespace sl::ui
