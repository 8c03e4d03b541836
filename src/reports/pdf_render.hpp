#pragma once
// SVG pages -> a vector PDF: each 1240 x 1754 page drawn by librsvg onto an
// A4 portrait page (595.28 x 841.89 pt) of a cairo PDF surface. Text stays
// text (selectable, sharp in print); cairo embeds only the glyphs used.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace sl::reports {

inline constexpr double kA4WidthPt = 595.28;
inline constexpr double kA4HeightPt = 841.89;

struct PdfMetadata {
    std::string title;
};

// Thread-safe (renders one document at a time). The error is a short English
// description ("svg rasterize failed: ..." when librsvg refuses a page).
std::expected<std::vector<std::uint8_t>, std::string> renderPdf(const std::vector<std::string>& pages,
                                                                const PdfMetadata& metadata = {});

}  // namespace sl::reports
