// What an AI button costs on our side: building each feature's request
// (prompt text and JSON body) and one round trip to a generateContent
// stand-in on loopback that answers at once.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <thread>

#include "ai/gemini.hpp"
#include "ai/prompts.hpp"

namespace {

using namespace sl::ai;

SessionAnalysisInput sessionInput() {
    SessionAnalysisInput in;
    in.clientName = "Ada Lovelace";
    in.birthDate = "1990-06-15";
    in.birthTime = "12:00";
    in.birthPlace = "London, United Kingdom";
    in.sessionDate = "2026-12-01";
    in.topic = "Career";
    for (int i = 0; i < 6; ++i) in.alerts.push_back({"Saturn Return", "2027-03-0" + std::to_string(i + 1)});
    for (int i = 0; i < 20; ++i) in.priorTopics.push_back("Topic " + std::to_string(i));
    in.notes = std::string(3000, 'n');
    return in;
}

void BM_BuildSessionSummary(benchmark::State& state) {
    const auto in = sessionInput();
    for (auto _ : state) {
        auto r = sessionAnalysisRequest(AnalysisKind::Summary, in, "de");
        benchmark::DoNotOptimize(requestBody(r));
    }
}
BENCHMARK(BM_BuildSessionSummary)->Unit(benchmark::kMicrosecond);

void BM_BuildBrief(benchmark::State& state) {
    BriefInput in;
    in.clientName = "Ada";
    in.appointmentDate = "Tuesday, December 15";
    in.lastNotes = std::string(3000, 'x');
    for (int i = 0; i < 12; ++i) in.recentTopics.push_back("Topic");
    for (auto _ : state) benchmark::DoNotOptimize(requestBody(briefRequest(in, "en")));
}
BENCHMARK(BM_BuildBrief)->Unit(benchmark::kMicrosecond);

void BM_BuildSynthesis(benchmark::State& state) {
    SynthesisInput s;
    s.angles = "Ascendant 12° Leo, Midheaven 3° Taurus";
    for (int i = 0; i < 10; ++i) s.placements.push_back("Sun in Gemini 24°, house 10, dignity: domicile");
    for (int i = 0; i < 30; ++i) s.aspects.push_back("Sun trine Moon (orb 1.2°)");
    s.framing = framingHarmonic(7);
    for (auto _ : state) benchmark::DoNotOptimize(requestBody(synthesisRequest({"Ada", "Natal", ""}, s, "ja")));
}
BENCHMARK(BM_BuildSynthesis)->Unit(benchmark::kMicrosecond);

void BM_RoundTripToStandIn(benchmark::State& state) {
    httplib::Server server;
    server.Post(R"(/v1beta/models/([^/]+):generateContent)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"candidates":[{"content":{"parts":[{"text":"A short summary."}]}}]})", "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread t([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    GeminiEndpoint endpoint;
    endpoint.baseUrl = "http://127.0.0.1:" + std::to_string(port);
    const auto request = sessionAnalysisRequest(AnalysisKind::Summary, sessionInput(), "en");
    for (auto _ : state) {
        auto r = generate(endpoint, "", "key", request, FailureStyle::SessionAnalysis, false);
        if (!r) state.SkipWithError(r.error().message.c_str());
        benchmark::DoNotOptimize(r);
    }
    server.stop();
    t.join();
}
BENCHMARK(BM_RoundTripToStandIn)->Unit(benchmark::kMillisecond);

}  // namespace
