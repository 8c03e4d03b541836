#pragma once
// The outreach e-mail templates and offers per interface language, and the
// signature fallbacks. Only the English set exists so far; a language
// without a set uses it. Each template's subject and body contain "{name}";
// the body contains "[OFFER]" and "[SIGN]" once each.
#include <span>
#include <string_view>

namespace sl::outreach {

struct EmailTemplate {
    std::string_view name;
    std::string_view desc;
    std::string_view subject;
    std::string_view body;
};

struct EmailOffer {
    std::string_view title;
    std::string_view desc;
    std::string_view text;
};

inline constexpr int kTemplateCount = 14;
inline constexpr int kLanguageOfferCount = 8;
inline constexpr int kChartOfferCount = 6;
// Offers 0–7 of the language, 8–13 the chart offers, 14 the custom text.
inline constexpr int kCustomOfferIndex = kLanguageOfferCount + kChartOfferCount;

std::span<const EmailTemplate> emailTemplates(std::string_view lang);
std::span<const EmailOffer> emailOffers(std::string_view lang);

// "[Your Name]", "[Adınız]", … by language code ("[Your Name]" for an unknown one).
std::string_view signatureFallback(std::string_view lang);

// The derived charts offered after the language's offers, in order: the
// language-table keys of their button label and descriptive title.
struct ChartOfferKeys {
    std::string_view labelKey;
    std::string_view titleKey;
};
std::span<const ChartOfferKeys> chartOfferKeys();

}  // namespace sl::outreach
