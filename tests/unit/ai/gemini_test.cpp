// The request layer against a local stand-in for generateContent: what is
// sent (path, key header, body) and how every kind of answer is read.
#include "ai/gemini.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <thread>

namespace sl::ai {
namespace {

class FakeGemini : public ::testing::Test {
protected:
    void SetUp() override {
        m_server.Post(R"(/v1beta/models/([^/]+):generateContent)", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            m_path = req.path;
            m_query = req.params.size();
            m_key = req.get_header_value("x-goog-api-key");
            m_body = req.body;
            m_model = req.matches[1];
            if (m_delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs));
            res.status = m_status;
            if (!m_location.empty()) res.set_header("Location", m_location);
            res.set_content(m_answer, "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        m_endpoint.baseUrl = "http://127.0.0.1:" + std::to_string(m_port);
        m_endpoint.timeout = std::chrono::milliseconds(2000);
    }
    void TearDown() override {
        m_server.stop();
        m_thread.join();
    }
    void answer(int status, std::string body) {
        std::lock_guard lock(m_mutex);
        m_status = status;
        m_answer = std::move(body);
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    GeminiEndpoint m_endpoint;
    std::mutex m_mutex;
    int m_status = 200;
    int m_delayMs = 0;
    std::string m_answer, m_path, m_key, m_body, m_model, m_location;
    std::size_t m_query = 0;
};

std::string candidate(std::string_view text) {
    return nlohmann::json{{"candidates", {{{"content", {{"parts", {{{"text", text}}}}}}}}}}.dump();
}

const AiRequest kRequest{"system", "user text", {0.2, 0.9, 1024}};

TEST_F(FakeGemini, SendsKeyInHeaderNotUrlAndTheBody) {
    answer(200, candidate("  Summary.  \n"));
    auto r = generate(m_endpoint, "", "  secret-key  ", kRequest, FailureStyle::Plain, false);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(*r, "Summary.");
    EXPECT_EQ(m_model, "gemini-2.5-flash");  // empty model setting
    EXPECT_EQ(m_key, "secret-key");          // trimmed
    EXPECT_EQ(m_query, 0u);                  // nothing in the query string
    EXPECT_EQ(m_path.find("secret"), std::string::npos);
    EXPECT_EQ(m_body, requestBody(kRequest));
    // Session analyses keep the text as written.
    r = generate(m_endpoint, "gemini-2.5-pro", "k", kRequest, FailureStyle::SessionAnalysis, false);
    EXPECT_EQ(*r, "  Summary.  \n");
    EXPECT_EQ(m_model, "gemini-2.5-pro");
}

TEST_F(FakeGemini, FailuresWordedPerFeature) {
    struct Case {
        int status;
        std::string body;
        FailureStyle style;
        bool turkish;
        std::string expected;
    };
    const std::string err = R"({"error":{"code":429,"message":"Quota exceeded"}})";
    const Case cases[] = {
        {400, err, FailureStyle::SessionAnalysis, false, "API call failed. (Gemini API: Quota exceeded)"},
        {403, err, FailureStyle::Plain, false, "API call failed. (Quota exceeded)"},
        {429, err, FailureStyle::Plain, true, "API çağrısı başarısız oldu. (Quota exceeded)"},
        {500, "<html>oops</html>", FailureStyle::Plain, false, "API call failed."},
        {500, R"({"error":{"code":500}})", FailureStyle::SessionAnalysis, false, "API call failed."},
        {200, R"({"candidates":[]})", FailureStyle::SessionAnalysis, false, "Empty response returned from AI."},
        {200, R"({"candidates":[{"finishReason":"SAFETY"}]})", FailureStyle::Plain, false, "Empty response from AI."},
        {200, "not json", FailureStyle::Plain, true, "Yapay zekadan boş yanıt döndü."},
        {200, candidate("   "), FailureStyle::Plain, false, "Empty response from AI."},
    };
    for (const auto& c : cases) {
        answer(c.status, c.body);
        const auto r = generate(m_endpoint, "", "k", kRequest, c.style, c.turkish);
        ASSERT_FALSE(r.has_value()) << c.body;
        EXPECT_EQ(r.error().message, c.expected) << c.status << " " << c.body;
    }
}

TEST_F(FakeGemini, LargeAndMarkupAnswersComeBackAsText) {
    const std::string big(1024 * 1024, 'a');
    answer(200, candidate(big + "<script>x</script>"));
    const auto r = generate(m_endpoint, "", "k", kRequest, FailureStyle::Plain, false);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->size(), big.size() + 18);
}

TEST_F(FakeGemini, TimeOutIsSaidPlainlyUnreachableKeepsTheTransportMessage) {
    m_delayMs = 2500;
    m_endpoint.timeout = std::chrono::milliseconds(2000);
    answer(200, candidate("late"));
    const auto slow = generate(m_endpoint, "", "k", kRequest, FailureStyle::Plain, false);
    ASSERT_FALSE(slow.has_value());
    EXPECT_EQ(slow.error().message, "The AI service did not answer within 2 seconds");
    const auto slowTr = generate(m_endpoint, "", "k", kRequest, FailureStyle::Plain, true);
    ASSERT_FALSE(slowTr.has_value());
    EXPECT_EQ(slowTr.error().message, "Yapay zekâ hizmeti 2 saniye içinde yanıt vermedi");
    GeminiEndpoint nowhere;
    nowhere.baseUrl = "http://127.0.0.1:1";
    const auto refused = generate(nowhere, "", "k", kRequest, FailureStyle::Plain, false);
    ASSERT_FALSE(refused.has_value());
    EXPECT_FALSE(refused.error().message.empty());
}

// A redirect is an answer, never followed: the key header would travel with
// the repeated POST to whatever host the Location names.
TEST_F(FakeGemini, RedirectIsRefusedAndTheKeyNeverReachesTheSecondHost) {
    httplib::Server second;
    std::atomic<int> secondHits{0};
    std::string secondKey;
    std::mutex secondMutex;
    second.Post(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(secondMutex);
        ++secondHits;
        secondKey = req.get_header_value("x-goog-api-key");
        res.set_content(candidate("from the second host"), "application/json");
    });
    const int secondPort = second.bind_to_any_port("127.0.0.1");
    std::thread secondThread([&] { second.listen_after_bind(); });
    while (!second.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    m_location = "http://127.0.0.1:" + std::to_string(secondPort) + "/v1beta/models/x:generateContent";
    for (int status : {301, 302, 303, 307, 308}) {
        answer(status, "");
        const auto r = generate(m_endpoint, "", "secret-key", kRequest, FailureStyle::Plain, false);
        EXPECT_FALSE(r.has_value()) << status;
        if (!r.has_value()) {
            EXPECT_EQ(r.error().message, "API call failed.") << status;
        }
    }
    second.stop();
    secondThread.join();
    EXPECT_EQ(secondHits.load(), 0);
    EXPECT_EQ(secondKey, "");
}

TEST(Gemini, ModelNamesThatWouldChangeTheUrlAreRefused) {
    GeminiEndpoint e;
    e.baseUrl = "http://127.0.0.1:1";
    for (const char* bad : {"../../x", "a b", "m?key=1", "m#x"}) {
        const auto r = generate(e, bad, "k", kRequest, FailureStyle::Plain, false);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message, "invalid model name") << bad;
    }
    EXPECT_EQ(effectiveModel("  "), "gemini-2.5-flash");
    EXPECT_EQ(effectiveModel("gemini-3.5-pro"), "gemini-3.5-pro");
}

}  // namespace
}  // namespace sl::ai
