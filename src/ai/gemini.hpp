#pragma once
// The request layer of the AI assistant: one generateContent call to
// Google's Gemini API with the astrologer's own key.
//
// Safety, on purpose:
//  - the key travels in the "x-goog-api-key" header, never in the URL, where
//    proxies and server logs would keep it;
//  - nothing of a prompt, an answer or the key is ever logged (callers log
//    the feature's label and the failure text, which holds at most the HTTP
//    status wording and the service's own error message);
//  - a request gives up after a time-out (30 s by default) instead of
//    holding its button busy for ever;
//  - an answer larger than 4 MiB is refused (a real one is a few kB).
#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace sl::ai {

struct GenerationPreset {
    double temperature = 0.6;
    double topP = 0.95;
    int maxOutputTokens = 1024;
};

struct AiRequest {
    std::string system;  // system instruction
    std::string user;    // the one user message
    GenerationPreset preset;
};

// How a failed answer is worded: the session analyses name the service in
// the HTTP failure text and use their own empty-answer text.
enum class FailureStyle { Plain, SessionAnalysis };

struct AiFailure {
    // The failure text the feature's alert shows after its prefix, e.g.
    // "API call failed. (quota exceeded)". Empty for a failure without a
    // message of its own (the alert then shows the feature's fallback).
    std::string message;
};

// The request body (JSON text): systemInstruction, one user content,
// generationConfig with thinking switched off.
std::string requestBody(const AiRequest& request);

// Reads the answer of a finished HTTP exchange. `turkish` selects the
// Turkish failure texts. The text is trimmed unless the style is
// SessionAnalysis (those are stored as the service wrote them).
std::expected<std::string, AiFailure> parseAnswer(long httpStatus, std::string_view body, FailureStyle style,
                                                  bool turkish);

struct GeminiEndpoint {
    // Base address without a trailing slash; STARLEDGER_GEMINI_URL overrides
    // the default at start (tests and proxies).
    std::string baseUrl = defaultBaseUrl();
    std::chrono::milliseconds timeout{30000};

    static std::string defaultBaseUrl();
};

// Text without leading and trailing white space (blanks, tabs, line breaks).
std::string trimmed(std::string_view text);

// The model actually asked: the setting, or "gemini-2.5-flash" when empty.
std::string effectiveModel(std::string_view modelSetting);

// POSTs the request and reads the answer. `apiKey` must be non-empty (the
// features check it first and say so); it is trimmed here. A transport
// failure (refused, time-out, too large) is a failure with the transport's
// own message.
std::expected<std::string, AiFailure> generate(const GeminiEndpoint& endpoint, std::string_view model,
                                               std::string_view apiKey, const AiRequest& request,
                                               FailureStyle style, bool turkish);

}  // namespace sl::ai
