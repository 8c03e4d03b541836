#include "reports/pdf_render.hpp"

#include "wheel/svg_text.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <mutex>

#include "reports/report_fonts.hpp"

namespace sl::reports {
namespace {

// One render at a time: fontconfig/Pango font maps are not meant to be used
// from several threads at once, and a report takes milliseconds.
std::mutex g_renderMutex;

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// Pango font map over the reports' own fontconfig configuration. librsvg
// lays text out with the thread's default Pango font map, so it is made the
// default for the duration of a render and the previous one restored after.
PangoFontMap* reportFontMap() {
    static PangoFontMap* map = [] {
        PangoFontMap* m = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(m), reportFontConfig());
        return m;
    }();
    return map;
}

class DefaultFontMapScope {
public:
    explicit DefaultFontMapScope(PangoFontMap* map) : m_previous(pango_cairo_font_map_get_default()) {
        g_object_ref(m_previous);
        pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(map));
    }
    ~DefaultFontMapScope() {
        pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(m_previous));
        g_object_unref(m_previous);
    }
    DefaultFontMapScope(const DefaultFontMapScope&) = delete;
    DefaultFontMapScope& operator=(const DefaultFontMapScope&) = delete;

private:
    PangoFontMap* m_previous;
};

}  // namespace

namespace {

// `text` with what XML (and so a PDF text string) cannot hold left out or
// replaced, as on the page (wheel::appendEscaped), without the escapes.
std::string plainText(std::string_view text) {
    std::string escaped = wheel::escapeText(text), out;
    out.reserve(escaped.size());
    static const std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    for (std::size_t i = 0; i < escaped.size();) {
        bool replaced = false;
        if (escaped[i] == '&') {
            for (const auto& [entity, c] : kEntities)
                if (std::string_view(escaped).substr(i, entity.size()) == entity) {
                    out += c;
                    i += entity.size();
                    replaced = true;
                    break;
                }
        }
        if (!replaced) out += escaped[i++];
    }
    return out;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> renderPdf(const std::vector<std::string>& pages,
                                                                const PdfMetadata& metadata) {
    if (pages.empty()) return std::unexpected(std::string("pdf writing failed: no page"));
    std::lock_guard lock(g_renderMutex);
    PangoFontMap* fontMap = nullptr;
    try {
        fontMap = reportFontMap();
    } catch (const std::exception& e) {
        return std::unexpected(std::string("report fonts unavailable: ") + e.what());
    }
    DefaultFontMapScope scope(fontMap);

    std::vector<std::uint8_t> bytes;
    bytes.reserve(96 * 1024);
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendBytes, &bytes, kA4WidthPt, kA4HeightPt);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Starledger");
    // The document title takes the same cleaning as the page text: cairo
    // refuses a title with a byte that is not UTF-8 or with U+FFFE, and the
    // whole surface then fails. The escapes are undone (a title is no markup).
    if (std::string title = plainText(metadata.title); !title.empty())
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_t* cr = cairo_create(surface);

    std::string error;
    for (const auto& svg : pages) {
        GError* gerror = nullptr;
        RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &gerror);
        if (!handle) {
            error = std::string("svg rasterize failed: ") + (gerror ? gerror->message : "unreadable page");
            if (gerror) g_error_free(gerror);
            break;
        }
        // The page's paper under the drawing, edge to edge (A4 is a hair
        // wider than 1240 x 1754 in proportion).
        cairo_set_source_rgb(cr, 0xFA / 255.0, 0xF8 / 255.0, 0xF5 / 255.0);
        cairo_paint(cr);
        const RsvgRectangle viewport{0, 0, kA4WidthPt, kA4HeightPt};
        const gboolean ok = rsvg_handle_render_document(handle, cr, &viewport, &gerror);
        g_object_unref(handle);
        if (!ok) {
            error = std::string("svg rasterize failed: ") + (gerror ? gerror->message : "render error");
            if (gerror) g_error_free(gerror);
            break;
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (!error.empty()) return std::unexpected(error);
    if (status != CAIRO_STATUS_SUCCESS)
        return std::unexpected(std::string("pdf writing failed: ") + cairo_status_to_string(status));
    return bytes;
}

}  // namespace sl::reports
