// The offline atlas as a user typing meets it: every prefix of a few place
// names (one search per keystroke, 8 results, as the birthplace field asks),
// each timed over many repetitions; and the one-time load and index of the
// built-in table. Prints the median and the worst per keystroke.
#include "atlas/atlas.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using Clock = std::chrono::steady_clock;
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const auto t0 = Clock::now();
    const auto& atlas = sl::atlas::Atlas::builtIn();
    const double loadMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    fmt::print("load and index of {} places: {:.1f} ms (once, on first use)\n", atlas.size(), loadMs);

    const std::vector<std::string> typed = {"Springfield", "Zürich", "Istanbul", "São Paulo", "San Francisco",
                                            "Saint-Étienne, France", "Springfield, Illinois"};
    std::vector<double> all;
    for (const auto& word : typed) {
        std::vector<double> perWord;
        // Keystrokes at code-point boundaries.
        for (std::size_t n = 1; n <= word.size(); ++n) {
            if (n < word.size() && (static_cast<unsigned char>(word[n]) & 0xC0) == 0x80) continue;
            const std::string prefix = word.substr(0, n);
            std::vector<double> times;
            for (int r = 0; r < reps; ++r) {
                const auto s = Clock::now();
                const auto hits = atlas.search(prefix, 8);
                times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
                if (hits.size() > 8) std::abort();
            }
            std::sort(times.begin(), times.end());
            perWord.push_back(times[times.size() / 2]);
            all.insert(all.end(), times.begin(), times.end());
        }
        fmt::print("{:<24} worst keystroke median {:.3f} ms\n", word,
                   *std::max_element(perWord.begin(), perWord.end()));
    }
    std::sort(all.begin(), all.end());
    fmt::print("all keystrokes: median {:.3f} ms, p95 {:.3f} ms, max {:.3f} ms (goal ≤ 10 ms)\n", all[all.size() / 2],
               all[all.size() * 95 / 100], all.back());
}
