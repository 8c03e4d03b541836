#pragma once
// Content types of the built-in files: by the file name's extension first,
// then by the leading bytes (PNG, WebAssembly, web fonts), else octet-stream.
// WebAssembly must be "application/wasm" so the browser can compile it while
// it streams in.
#include <string_view>

namespace sl::server {

std::string_view contentTypeFor(std::string_view path, std::string_view leadingBytes);

}  // namespace sl::server
