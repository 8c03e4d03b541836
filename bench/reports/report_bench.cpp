// Chart report and receipt: time to build the pages and render the PDF, warm
// (fonts registered, the first document already made), and the PDF sizes.
//   report_bench [--runs N] [--out DIR]   (DIR receives the documents)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/aspects.hpp"
#include "engine/chart.hpp"
#include "engine/time.hpp"
#include "reports/chart_report.hpp"
#include "reports/receipt.hpp"

namespace {

using namespace sl;
using Clock = std::chrono::steady_clock;

reports::ChartReportInput natal() {
    reports::ChartReportInput in;
    in.chart = engine::computeChart(engine::localToUtc("1990-05-17", "14:30", "Europe/Berlin"), 52.52, 13.405);
    in.title = "Ada Lovelace · Natal";
    in.subtitle = "17 May 1990 · 14:30 · Berlin, Germany";
    in.houseSystemValue = "Placidus (default)";
    in.astrologerName = "Mira Stern";
    return in;
}

reports::ChartReportInput synastry() {
    auto in = natal();
    const auto b = engine::computeChart(engine::localToUtc("1988-11-02", "06:10", "Europe/Paris"), 48.8566, 2.3522);
    in.transits = b.planets;
    engine::AspectSettings all;
    for (const auto& a : engine::kAspects) all[std::string(a.key)] = {std::nullopt, true};
    in.aspects = engine::findAspects(in.chart.planets, b.planets, all);
    in.title = "Ada Lovelace & Charles Babbage · Synastry";
    in.nameA = "Ada Lovelace";
    in.nameB = "Charles Babbage";
    return in;
}

reports::ReceiptInput receipt() {
    reports::ReceiptInput in;
    in.businessName = "Mira Stern Astrology";
    in.businessAddress = "Main Street 1\n4000 Basel";
    in.clientName = "Ada Lovelace";
    in.number = "R-20260307-3f2a";
    in.dateStr = "7 March 2026";
    in.lineItems = {{"Natal consultation", 120}};
    in.taxConfig.enabled = true;
    in.taxConfig.mode = money::TaxMode::Inclusive;
    in.taxConfig.components = {{"GST", 5, false}, {"QST", 9.975, true}};
    in.taxConfig.taxNumber = "CHE-123.456.789";
    return in;
}

struct Figures {
    double medianMs, p95Ms;
    std::size_t bytes;
};

Figures measure(int runs, const std::function<reports::ReportDocument()>& make, const std::string& outDir) {
    reports::ReportDocument doc = make();  // warm: fonts, font map, glyph caches
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        doc = make();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    if (!outDir.empty()) {
        std::ofstream out(outDir + "/" + doc.fileName, std::ios::binary);
        out.write(reinterpret_cast<const char*>(doc.pdf.data()), static_cast<std::streamsize>(doc.pdf.size()));
    }
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)], doc.pdf.size()};
}

template <typename F>
std::function<reports::ReportDocument()> orDie(F build) {
    return [build] {
        auto doc = build();
        if (!doc) {
            std::fprintf(stderr, "failed: %s\n", doc.error().c_str());
            std::exit(1);
        }
        return std::move(*doc);
    };
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 40;
    std::string outDir;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) outDir = argv[++i];
    }
    const auto n = natal();
    const auto s = synastry();
    const auto r = receipt();
    // Cold: the first document of the process registers the fonts and
    // builds the font map.
    const auto c0 = Clock::now();
    orDie([&] { return reports::buildChartReport(n); })();
    const double coldMs = std::chrono::duration<double, std::milli>(Clock::now() - c0).count();
    const Figures fn = measure(runs, orDie([&] { return reports::buildChartReport(n); }), outDir);
    const Figures fs = measure(runs, orDie([&] { return reports::buildChartReport(s); }), outDir);
    const Figures fr = measure(runs, orDie([&] { return reports::buildReceipt(r); }), outDir);
    std::printf("first report of the process (fonts registered) %.1f ms\n", coldMs);
    std::printf("natal report     median %.1f ms  p95 %.1f ms  pdf %zu bytes (1 page)\n", fn.medianMs, fn.p95Ms, fn.bytes);
    std::printf("synastry report  median %.1f ms  p95 %.1f ms  pdf %zu bytes (2 pages)\n", fs.medianMs, fs.p95Ms, fs.bytes);
    std::printf("receipt          median %.1f ms  p95 %.1f ms  pdf %zu bytes\n", fr.medianMs, fr.p95Ms, fr.bytes);
    return 0;
}
