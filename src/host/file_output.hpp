#pragma once
// The parts of the native services that need no window: writing a chosen
// file and deciding which URLs may leave the program.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace sl::host {

// Creates or replaces `path` with exactly `size` bytes, all or nothing: the
// bytes are written and synced to a hidden file in the same folder, which
// then replaces `path` by rename. On any failure the earlier file (if any) is
// unchanged and no partial file remains. An existing file the user may not
// write is refused. The error is the operating system's description
// (strerror), e.g. "Permission denied".
std::expected<void, std::string> writeFileExactly(const std::filesystem::path& path, const void* data,
                                                  std::size_t size);

// True for an absolute URL whose scheme is http, https, mailto or tel (any
// letter case): the only URLs handed to the system's default handler.
bool isExternalScheme(std::string_view url);

// True when `url` has the same scheme, host and port as `origin` (both
// absolute http URLs).
bool sameOrigin(std::string_view url, std::string_view origin);

// The save dialog's file-type filter for a suggested name: ("PDF", "pdf") for
// PDFs, ("CSV", "csv") for CSV files, and the upper-cased extension otherwise.
struct FileFilter {
    std::string label;
    std::string extension;  // without the dot; empty: no filter
};
FileFilter filterForName(std::string_view defaultName, bool pdf);

}  // namespace sl::host
