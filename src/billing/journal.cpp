#include "billing/journal.hpp"

#include "money/amounts.hpp"

#include <array>
#include <utility>

namespace sl::billing {

using money::leadingWholeNumber;
using money::parseAmount;

std::optional<NewSession> validateJournal(const JournalForm& form) {
    if (form.date.empty() || form.topic.empty() || form.fee.empty()) return std::nullopt;
    auto date = store::CalendarDate::parse(form.date);
    if (!date) return std::nullopt;
    NewSession s;
    s.date = *date;
    s.topic = form.topic;
    s.notes = form.notes;
    s.focus = form.focus;
    s.fee = parseAmount(form.fee);
    s.currency = form.currency.empty() ? "$" : form.currency;
    return s;
}

void resetAfterSave(JournalForm& form, store::CalendarDate today) {
    form.topic.clear();
    form.notes.clear();
    form.focus.clear();
    form.date = today.iso();
}

std::string_view aiColumn(AiField field) {
    switch (field) {
        case AiField::Summary: return "summary";
        case AiField::Suggestions: return "suggestions";
        case AiField::Comments: return "comments";
    }
    return "summary";
}

std::optional<AiField> aiFieldFromName(std::string_view name) {
    for (AiField f : {AiField::Summary, AiField::Suggestions, AiField::Comments})
        if (aiColumn(f) == name) return f;
    return std::nullopt;
}

const std::string& aiText(const Session& session, AiField field) {
    switch (field) {
        case AiField::Summary: return session.summary;
        case AiField::Suggestions: return session.suggestions;
        case AiField::Comments: return session.comments;
    }
    return session.summary;
}

std::string_view recognitionLanguage(std::string_view code) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kMap{{
        {"en", "en-US"}, {"tr", "tr-TR"}, {"de", "de-DE"}, {"es", "es-ES"}, {"fr", "fr-FR"},
        {"pt", "pt-BR"}, {"ru", "ru-RU"}, {"th", "th-TH"}, {"zh", "zh-CN"}, {"hi", "hi-IN"},
        {"ja", "ja-JP"}, {"it", "it-IT"}, {"id", "id-ID"},
    }};
    for (const auto& [k, v] : kMap)
        if (k == code) return v;
    return "en-US";
}

std::string dictationErrorCode(std::string_view reported) {
    if (reported.empty() || reported.size() > 40) return "unknown";
    for (char c : reported)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_')) return "unknown";
    return std::string(reported);
}

}  // namespace sl::billing
