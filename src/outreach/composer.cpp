#include "outreach/composer.hpp"

#include "engine/body.hpp"
#include "engine/zodiac.hpp"
#include "i18n/date_format.hpp"
#include "store/text_fold.hpp"
#include "ui/links.hpp"

#include <chrono>

namespace sl::outreach {

namespace {

constexpr std::string_view kTextPresentation = "\uFE0E";

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    std::size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
}

std::string withName(std::string_view templateText, std::string_view name) {
    std::string s(templateText);
    replaceAll(s, "{name}", name);
    return s;
}

std::string dateLong(const store::CalendarDate& d, std::string_view lang) {
    using namespace std::chrono;
    return i18n::formatDate(year_month_day{year{d.year}, month{static_cast<unsigned>(d.month)},
                                           day{static_cast<unsigned>(d.day)}},
                            i18n::DateFormat::Long, lang);
}

// Percent-encodes every byte outside `keep` (and outside A–Z a–z 0–9).
std::string percentEncode(std::string_view text, std::string_view keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (alnum || (c < 0x80 && keep.find(static_cast<char>(c)) != std::string_view::npos)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// Line breaks as CR LF, the form RFC 6068 asks for in a mailto body.
std::string crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::string signGlyph(int sign) {
    if (sign < 0 || sign > 11) return {};
    return std::string(engine::kSigns[static_cast<std::size_t>(sign)].glyph) + std::string(kTextPresentation);
}

std::string planetGlyph(std::string_view planet) {
    for (const auto& b : engine::kBodies)
        if (b.key == planet) return std::string(b.glyph) + std::string(kTextPresentation);
    return std::string(planet);
}

std::vector<OfferChoice> offerChoices(const ui::Texts& t) {
    std::vector<OfferChoice> out;
    for (const auto& o : emailOffers(t.code()))
        out.push_back({std::string(o.title), std::string(o.desc), std::string(o.text)});
    for (const auto& k : chartOfferKeys()) {
        const std::string label(t.get(k.labelKey));
        out.push_back({"\U0001F52E " + label, std::string(t.get(k.titleKey)),
                       t.fill("emailChartOffer", {{"chart", label}})});
    }
    return out;
}

std::string signatureFor(std::string_view astrologerName, std::string_view lang) {
    std::string name = store::trimmed(astrologerName);
    return name.empty() ? std::string(signatureFallback(lang)) : name;
}

Draft buildDraft(const DraftInput& in, const ui::Texts& t) {
    const auto templates = emailTemplates(t.code());
    const EmailTemplate& tpl = (in.templateIndex >= 0 && in.templateIndex < static_cast<int>(templates.size()))
                                   ? templates[static_cast<std::size_t>(in.templateIndex)]
                                   : templates[0];

    std::string offer;
    if (in.offerIndex == kCustomOfferIndex) {
        offer = in.customText;
    } else if (in.offerIndex >= 0) {
        const auto offers = offerChoices(t);
        if (in.offerIndex < static_cast<int>(offers.size())) offer = offers[static_cast<std::size_t>(in.offerIndex)].text;
    }

    // What stands at "[OFFER]": the context lines, each followed by an empty
    // line, then the offer.
    std::string offerBlock;
    if (in.transit)
        offerBlock += t.fill("emailTransitContext",
                             {{"transit", in.transit->name}, {"date", dateLong(in.transit->date, t.code())}}) +
                      "\n\n";
    if (in.profection)
        offerBlock += t.fill("emailProfectionContext", {{"house", std::to_string(in.profection->house)},
                                                        {"sign", signGlyph(in.profection->sign)},
                                                        {"lord", planetGlyph(in.profection->lord)}}) +
                      "\n\n";
    offerBlock += offer;

    // The template is cut at its own markers first, so no inserted text is
    // ever taken for a marker or a placeholder.
    const std::string_view body = tpl.body;
    std::string out;
    const std::size_t offerAt = body.find("[OFFER]");
    const std::size_t signAt = body.find("[SIGN]");
    const std::string signature = signatureFor(in.astrologerName, t.code());
    struct Mark {
        std::size_t at;
        std::size_t len;
        const std::string* with;
    };
    std::vector<Mark> marks;
    if (offerAt != std::string_view::npos) marks.push_back({offerAt, 7, &offerBlock});
    if (signAt != std::string_view::npos) marks.push_back({signAt, 6, &signature});
    if (marks.size() == 2 && marks[1].at < marks[0].at) std::swap(marks[0], marks[1]);
    std::size_t pos = 0;
    for (const Mark& m : marks) {
        out += withName(body.substr(pos, m.at - pos), in.clientName);
        out += *m.with;
        pos = m.at + m.len;
    }
    out += withName(body.substr(pos), in.clientName);

    return {withName(tpl.subject, in.clientName), std::move(out)};
}

std::string withAttachLine(std::string body, std::string_view attachLine) {
    if (body.find(attachLine) != std::string::npos) return body;
    body += "\n\n";
    body += attachLine;
    return body;
}

std::string gmailComposeLink(std::string_view email, std::string_view subject, std::string_view body) {
    return "https://mail.google.com/mail/?view=cm&fs=1&to=" + ui::encodeUriComponent(email) +
           "&su=" + ui::encodeUriComponent(subject) + "&body=" + ui::encodeUriComponent(body);
}

std::string mailtoLink(std::string_view email, std::string_view subject, std::string_view body) {
    // RFC 6068: the address keeps its unreserved characters, the sub-delims a
    // mailto address may hold, and "@"; "?", "&", "#", "%", quotes and blanks
    // are encoded so they cannot end the address or start a header. Header
    // values keep only the unreserved characters.
    return "mailto:" + percentEncode(email, "-._~!$'()*+,;:@") + "?subject=" + percentEncode(subject, "-._~") +
           "&body=" + percentEncode(crlf(body), "-._~");
}

}  // namespace sl::outreach
