#include "ai/gemini.hpp"

#include <fmt/format.h>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace sl::ai {
namespace {

constexpr std::size_t kMaxAnswerBytes = 4 * 1024 * 1024;

void ensureCurlGlobal() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Body {
    std::string data;
    bool tooLarge = false;
};

std::size_t onBody(char* ptr, std::size_t size, std::size_t nmemb, void* user) {
    auto* body = static_cast<Body*>(user);
    const std::size_t n = size * nmemb;
    if (body->data.size() + n > kMaxAnswerBytes) {
        body->tooLarge = true;
        return 0;
    }
    body->data.append(ptr, n);
    return n;
}

// Model names go into the URL path: only the characters model names use.
bool safeModelName(std::string_view m) {
    if (m.empty() || m.size() > 100) return false;
    for (unsigned char c : m)
        if (!(std::isalnum(c) || c == '-' || c == '.' || c == '_')) return false;
    return true;
}

}  // namespace

std::string trimmed(std::string_view s) {
    const auto ws = " \t\r\n\f\v";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(ws);
    return std::string(s.substr(b, e - b + 1));
}

std::string GeminiEndpoint::defaultBaseUrl() {
    const char* env = std::getenv("STARLEDGER_GEMINI_URL");
    std::string url = env && *env ? env : "https://generativelanguage.googleapis.com";
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

std::string effectiveModel(std::string_view modelSetting) {
    const std::string m = trimmed(modelSetting);
    return m.empty() ? "gemini-2.5-flash" : m;
}

std::string requestBody(const AiRequest& r) {
    nlohmann::ordered_json j;
    j["systemInstruction"] = {{"parts", nlohmann::ordered_json::array({{{"text", r.system}}})}};
    j["contents"] = nlohmann::ordered_json::array(
        {{{"role", "user"}, {"parts", nlohmann::ordered_json::array({{{"text", r.user}}})}}});
    j["generationConfig"] = {{"temperature", r.preset.temperature},
                             {"topP", r.preset.topP},
                             {"maxOutputTokens", r.preset.maxOutputTokens},
                             {"thinkingConfig", {{"thinkingBudget", 0}}}};
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<std::string, AiFailure> parseAnswer(long status, std::string_view body, FailureStyle style,
                                                  bool turkish) {
    const auto parsed = nlohmann::json::parse(body, nullptr, false);
    if (status < 200 || status >= 300) {
        std::string text = turkish ? "API çağrısı başarısız oldu." : "API call failed.";
        if (!parsed.is_discarded() && parsed.is_object() && parsed.contains("error") && parsed["error"].is_object()) {
            const auto& e = parsed["error"];
            if (e.contains("message") && e["message"].is_string()) {
                const std::string m = e["message"].get<std::string>();
                text += style == FailureStyle::SessionAnalysis ? " (Gemini API: " + m + ")" : " (" + m + ")";
            }
        }
        return std::unexpected(AiFailure{text});
    }
    const std::string empty = turkish ? "Yapay zekadan boş yanıt döndü."
                              : style == FailureStyle::SessionAnalysis ? "Empty response returned from AI."
                                                                       : "Empty response from AI.";
    std::string text;
    try {
        if (!parsed.is_discarded()) {
            const auto& part = parsed.at("candidates").at(0).at("content").at("parts").at(0).at("text");
            if (part.is_string()) text = part.get<std::string>();
        }
    } catch (const nlohmann::json::exception&) {
        // A blocked answer (finish reason SAFETY) has no content; an answer
        // that is not JSON has nothing to read: both are an empty answer.
    }
    if (trimmed(text).empty()) return std::unexpected(AiFailure{empty});
    return style == FailureStyle::SessionAnalysis ? text : trimmed(text);
}

std::expected<std::string, AiFailure> generate(const GeminiEndpoint& endpoint, std::string_view model,
                                               std::string_view apiKey, const AiRequest& request,
                                               FailureStyle style, bool turkish) {
    const std::string m = effectiveModel(model);
    if (!safeModelName(m)) return std::unexpected(AiFailure{"invalid model name"});
    const std::string key = trimmed(apiKey);
    ensureCurlGlobal();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return std::unexpected(AiFailure{"cannot start a request"});
    const std::string url = endpoint.baseUrl + "/v1beta/models/" + m + ":generateContent";
    const std::string payload = requestBody(request);
    const std::string keyHeader = "x-goog-api-key: " + key;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    headers = curl_slist_append(headers, keyHeader.c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, curl_slist_free_all);
    Body body;
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, payload.data());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(endpoint.timeout.count()));
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errbuf);
    // Only the web's own schemes; never follow a redirect with the key.
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
    const CURLcode rc = curl_easy_perform(curl.get());
    if (body.tooLarge) return std::unexpected(AiFailure{"the answer was larger than 4 MiB"});
    if (rc == CURLE_OPERATION_TIMEDOUT) {
        // The transport's own wording ("Operation timed out after 30001
        // milliseconds with 0 bytes received") tells the astrologer nothing.
        const long long secs = (endpoint.timeout.count() + 999) / 1000;
        return std::unexpected(AiFailure{
            turkish ? fmt::format("Yapay zekâ hizmeti {} saniye içinde yanıt vermedi", secs)
                    : fmt::format("The AI service did not answer within {} second{}", secs, secs == 1 ? "" : "s")});
    }
    if (rc != CURLE_OK) return std::unexpected(AiFailure{errbuf[0] ? errbuf : curl_easy_strerror(rc)});
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    return parseAnswer(status, body.data, style, turkish);
}

}  // namespace sl::ai
