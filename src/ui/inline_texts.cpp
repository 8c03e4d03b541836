/*
 * Looks up short texts in a two-language table and fills named placeholders in them. A caller
 * first picks the template with inlineText and, where it contains {key} marks, passes it to
 * fillInline with the values. The lookup returns views into constant data, while filling builds a
 * new string.
 */
#include "ui/inline_texts.hpp"

#include <array>

namespace sl::ui {

namespace {

// One row holds both languages, so a text can't be added in one and forgotten in the other.
struct Entry {
    InlineText which;
    std::string_view english;
    std::string_view turkish;
};

// Rows are found by their enum value, so their order is free. Both forms of CycleMessage use the
// same keys, which lets one list of values fill either. The error prefixes end in a space because
// the failure text follows directly.
constexpr Entry kTexts[] = {
    {InlineText::MandatoryFields, "Please fill in all mandatory (*) fields.",
     "Lütfen zorunlu yıldızlı (*) alanları doldurun."},
    {InlineText::YourAstrologer, "Your Astrologer", "Astrologunuz"},
    {InlineText::CycleMessage,
     "Hi {name}, an important cycle is approaching in your chart: {title}. Shall we schedule a session to "
     "navigate this transit together? — {signature}",
     "Merhaba {name}, haritanızda önemli bir döngü yaklaşıyor: {title}. Bu geçişi birlikte değerlendirmek için "
     "bir seans planlayalım mı? — {signature}"},
    {InlineText::ScheduledSession, "Scheduled Session", "Planlanmış Seans"},
    {InlineText::ScheduleSession, "Schedule Session", "Seans Planla"},
    {InlineText::NoSessionsThisDay, "No sessions scheduled for this day.", "Bu güne kayıtlı seans bulunmamaktadır."},
    {InlineText::DictationUnsupported,
     "Your browser does not support Speech recognition. Try using Google Chrome or Microsoft Edge.",
     "Tarayıcınız sesli dikte özelliğini desteklemiyor. Chrome veya Edge kullanmayı deneyin."},
    {InlineText::NoNotesToAnalyze, "No session notes found to analyze.", "Özetlenecek seans notu bulunamadı."},
    {InlineText::AddNoteFirst, "Add a session note first.", "Önce seans notu girin."},
    {InlineText::AiAnalysisErrorPrefix, "AI analysis error: ", "Yapay zeka analiz hatası: "},
    {InlineText::NetworkErrorOccurred, "Network error occurred.", "Ağ hatası oluştu."},
    {InlineText::AiDraftErrorPrefix, "AI draft error: ", "Yapay zeka taslak hatası: "},
    {InlineText::InterpretationErrorPrefix, "Interpretation error: ", "Yorum hatası: "},
    {InlineText::SynthesisErrorPrefix, "Synthesis error: ", "Sentez hatası: "},
    {InlineText::BriefErrorPrefix, "Brief error: ", "Brifing hatası: "},
    {InlineText::ErrorPrefix, "Error: ", "Hata: "},
    {InlineText::NetworkError, "Network error.", "Ağ hatası."},
};

}  // namespace

std::string_view inlineText(bool turkish, InlineText which) {
    for (const auto& e : kTexts)
        if (e.which == which) return turkish ? e.turkish : e.english;
    // An InlineText without a row yields an empty view.
    return {};
}

// Walks the template once and appends to a separate output, so inserted values are never scanned
// again. With name = Ada, "Hi {name}, {x}" becomes "Hi Ada, {x}": an unknown key stays visible.
// Working by bytes doesn't harm UTF-8, since braces never occur inside a multi-byte character.
std::string fillInline(std::string_view text,
                       std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    std::string out;
    out.reserve(text.size() + 64);
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '{') {
            const std::size_t end = text.find('}', i + 1);
            // A brace that is never closed falls through and is copied as ordinary text.
            if (end != std::string_view::npos) {
                const std::string_view key = text.substr(i + 1, end - i - 1);
                bool found = false;
                for (const auto& [k, v] : values)
                    if (k == key) {
                        out += v;
                        found = true;
                        // If a key is listed twice, the first value is used.
                        break;
                    }
                if (found) {
                    i = end + 1;
                    continue;
                }
            }
        }
        // Copies one byte only, even after an unknown key, so a mark nested in it is still found:
        // in "{a{name}" the key "a{name" fails, then {name} is replaced.
        out += text[i++];
    }
    return out;
}

}  // namespace sl::ui
