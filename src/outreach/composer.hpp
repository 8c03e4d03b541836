#pragma once
// The re-engagement e-mail: the draft built from a template, an offer, the
// exact transit date and the profection year, and the links that hand it to
// Gmail's compose form or the system mail program. Nothing is sent by the
// program itself.
#include "outreach/opportunities.hpp"
#include "outreach/templates.hpp"
#include "store/value.hpp"
#include "ui/texts.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sl::outreach {

struct TransitRef {
    std::string name;
    store::CalendarDate date;
};

struct DraftInput {
    std::string clientName;
    std::optional<TransitRef> transit;
    std::optional<ProfectionLine> profection;
    int templateIndex = 0;
    int offerIndex = 0;  // 0–7 language offers, 8–13 chart offers, 14 custom
    std::string customText;
    std::string astrologerName;
};

struct Draft {
    std::string subject;
    std::string body;
    bool operator==(const Draft&) const = default;
};

// One offer as the composer lists it (language offers, then chart offers).
struct OfferChoice {
    std::string title;
    std::string desc;
    std::string text;
};
std::vector<OfferChoice> offerChoices(const ui::Texts& t);

// The astrologer name trimmed, or the language's signature fallback.
std::string signatureFor(std::string_view astrologerName, std::string_view lang);

// The draft, assembled in this order: the template (template 0 when the index
// does not exist) with every "{name}" replaced by the client's name; with a
// transit, `emailTransitContext` (date: numeric day, full month, year in the
// interface language) then an empty line before the offer; with a
// profection, `emailProfectionContext` the same way, after the transit line;
// the offer text (the custom text for the custom offer; nothing when empty)
// at "[OFFER]"; the signature at "[SIGN]". The client's name, the transit
// name and the offer text are inserted as they are: a "{name}" or "[OFFER]"
// inside them is never replaced.
Draft buildDraft(const DraftInput& in, const ui::Texts& t);

// Appends an empty line and `emailAttachLine` unless the body already holds it.
std::string withAttachLine(std::string body, std::string_view attachLine);

// Gmail's web compose form: /mail/?view=cm&fs=1&to=…&su=…&body=…, every value
// encoded as encodeURIComponent does.
std::string gmailComposeLink(std::string_view email, std::string_view subject, std::string_view body);

// mailto: per RFC 6068: the address with the characters a mailto address may
// carry kept (letters, digits, "-._~!$'()*+,;:@") and all others
// percent-encoded; subject and body percent-encoded as UTF-8, line breaks in
// the body as %0D%0A. An empty address gives "mailto:?subject=…".
std::string mailtoLink(std::string_view email, std::string_view subject, std::string_view body);

// Sign glyph (0 = Aries) and planet glyph by English name, each followed by
// U+FE0E; a name without a glyph comes back as it is.
std::string signGlyph(int sign);
std::string planetGlyph(std::string_view planet);

}  // namespace sl::outreach
