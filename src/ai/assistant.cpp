#include "ai/assistant.hpp"

#include "store/diag_log.hpp"
#include "ui/inline_texts.hpp"

namespace sl::ai {
namespace {

FailureStyle styleOf(Feature f) {
    return f == Feature::SessionAnalysis ? FailureStyle::SessionAnalysis : FailureStyle::Plain;
}

}  // namespace

AiConfig configFrom(const workspace::WorkspaceState& s) {
    AiConfig c;
    c.apiKey = trimmed(s.settings.geminiApiKey);
    c.model = s.settings.geminiModel;
    c.lang = std::string(s.texts.code());
    c.turkish = s.texts.turkish();
    c.preview = !s.settings.aiSendUnseen;
    c.leaveNamesOut = s.settings.aiLeaveNamesOut;
    return c;
}

std::string firstNameOf(std::string_view fullName) {
    const auto b = fullName.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    const auto e = fullName.find_first_of(" \t\r\n", b);
    return std::string(fullName.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
}

std::string promptName(const AiConfig& config, std::string_view fullName) {
    if (!config.leaveNamesOut) return std::string(fullName);
    std::string first = firstNameOf(fullName);
    return first.empty() ? std::string("the client") : first;
}

std::string missingKeyAlert(const ui::Texts& t) { return std::string(t.get("apiKeyMissing")); }

std::string_view logLabel(Feature f) {
    switch (f) {
        case Feature::SessionAnalysis: return "AI error:";
        case Feature::EmailDraft: return "AI draft error:";
        case Feature::Brief: return "Pre-session brief error:";
        case Feature::TalkingPoints: return "Talking points error:";
        case Feature::Journey: return "Journey narrative error:";
        case Feature::Coaching: return "Coaching error:";
        case Feature::NextFocus: return "Next-focus error:";
        case Feature::Interpretation: return "Interpretation error:";
        case Feature::Synthesis: return "Synthesis error:";
        case Feature::Profection: return "Profection interpretation error:";
        case Feature::Panel: return "Panel interpretation error:";
    }
    return "AI error:";
}

std::string failureAlert(Feature f, std::string_view failure, bool turkish) {
    using ui::InlineText;
    InlineText prefix = InlineText::ErrorPrefix;
    InlineText fallback = InlineText::NetworkError;
    switch (f) {
        case Feature::SessionAnalysis:
            prefix = InlineText::AiAnalysisErrorPrefix;
            fallback = InlineText::NetworkErrorOccurred;
            break;
        case Feature::EmailDraft: prefix = InlineText::AiDraftErrorPrefix; break;
        case Feature::Brief: prefix = InlineText::BriefErrorPrefix; break;
        case Feature::Interpretation:
        case Feature::Profection:
        case Feature::Panel: prefix = InlineText::InterpretationErrorPrefix; break;
        case Feature::Synthesis: prefix = InlineText::SynthesisErrorPrefix; break;
        case Feature::TalkingPoints:
        case Feature::Journey:
        case Feature::Coaching:
        case Feature::NextFocus: break;
    }
    if (failure.empty()) return std::string(ui::inlineText(turkish, fallback));
    return std::string(ui::inlineText(turkish, prefix)) + std::string(failure);
}

std::expected<std::string, std::string> ask(const AiConfig& c, Feature f, const AiRequest& request) {
    auto answer = generate(c.endpoint, c.model, c.apiKey, request, styleOf(f), c.turkish);
    if (answer) return std::move(*answer);
    store::logError(logLabel(f), answer.error().message.empty() ? "no message" : answer.error().message);
    return std::unexpected(failureAlert(f, answer.error().message, c.turkish));
}

bool InFlight::start(const std::string& key) {
    std::lock_guard lock(m_mutex);
    return m_keys.insert(key).second;
}

void InFlight::finish(const std::string& key) {
    std::lock_guard lock(m_mutex);
    m_keys.erase(key);
}

bool InFlight::running(std::string_view key) const {
    std::lock_guard lock(m_mutex);
    return m_keys.find(key) != m_keys.end();
}

InFlight& inFlight() {
    static InFlight instance;
    return instance;
}

std::string promptText(const store::Row& row, std::string_view column) {
    if (!row.has(column)) return {};
    try {
        if (auto d = row.optDate(column)) return d->iso();
    } catch (...) {
    }
    try {
        if (auto t = row.optText(column)) return *t;
    } catch (...) {
    }
    return {};
}

std::vector<AlertLine> clientAlerts(const store::Rows& published, std::string_view clientId) {
    std::vector<AlertLine> out;
    for (const auto& row : published)
        if (promptText(row, "client_id") == clientId)
            out.push_back({promptText(row, "transit_name"), promptText(row, "target_date")});
    return out;
}

}  // namespace sl::ai
