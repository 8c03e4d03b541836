#pragma once
// The few texts that exist only in English and Turkish, outside the language
// tables: the Turkish interface shows the Turkish form, every other language
// the English one. One table here instead of a choice at every use.
#include "ui/texts.hpp"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace sl::ui {

enum class InlineText {
    MandatoryFields,     // alert of a client form without its starred fields
    YourAstrologer,      // signature when the astrologer's name is empty
    CycleMessage,        // WhatsApp message: {name}, {title}, {signature}
    ScheduledSession,    // topic of a booking left without one
    ScheduleSession,     // tooltip of a calendar day
    NoSessionsThisDay,   // empty state of a calendar day
    DictationUnsupported,  // alert where the page has no speech recogniser
    // AI assistant: checks before a request and the alerts of a failed one
    // (prefix + the failure text, or the fallback when it has none).
    NoNotesToAnalyze,
    AddNoteFirst,
    AiAnalysisErrorPrefix,
    NetworkErrorOccurred,
    AiDraftErrorPrefix,
    InterpretationErrorPrefix,
    SynthesisErrorPrefix,
    BriefErrorPrefix,
    ErrorPrefix,
    NetworkError,
};

std::string_view inlineText(bool turkish, InlineText which);
inline std::string_view inlineText(const Texts& t, InlineText which) { return inlineText(t.turkish(), which); }

// The template with each {key} replaced by its value, in one pass over the
// template (a value that itself contains "{key}" stays as it is).
std::string fillInline(std::string_view text,
                       std::initializer_list<std::pair<std::string_view, std::string_view>> values);

}  // namespace sl::ui
