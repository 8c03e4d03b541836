#include "reports/text_layout.hpp"

#include <gtest/gtest.h>

namespace sl::reports {
namespace {

using Lines = std::vector<std::string>;

TEST(WrapLines, CapacityFromTheAverageGlyphWidth) {
    // Size 38 over 1080: floor(1080 / 19.76) = 54 characters a line.
    const std::string fifty4(54, 'a');
    EXPECT_EQ(wrapLines(fifty4, 38, 1080), Lines{fifty4});
    // 27 + 1 + 27 = 55 > 54: two lines; 27 + 1 + 26 = 54: one line.
    EXPECT_EQ(wrapLines(std::string(27, 'a') + " " + std::string(27, 'b'), 38, 1080),
              (Lines{std::string(27, 'a'), std::string(27, 'b')}));
    EXPECT_EQ(wrapLines(std::string(27, 'a') + " " + std::string(26, 'b'), 38, 1080),
              Lines{std::string(27, 'a') + " " + std::string(26, 'b')});
    // A 60-character title wraps onto two lines.
    const std::string title = "Alexandra Konstantinopoulou-Vandermeer and Friends · Natal!";
    EXPECT_EQ(wrapLines(title + "x", 38, 1080).size(), 2u);
}

TEST(WrapLines, AtLeastEightCharactersAndLongWordsUnbroken) {
    // floor(10 / 5.2) = 1 -> 8.
    EXPECT_EQ(wrapLines("abcd efg hij", 10, 10), (Lines{"abcd efg", "hij"}));
    EXPECT_EQ(wrapLines("tiny supercalifragilistic end", 10, 10), (Lines{"tiny", "supercalifragilistic", "end"}));
}

TEST(WrapLines, WhiteSpaceRunsAndEmptyText) {
    EXPECT_EQ(wrapLines("  one \t\n two   three ", 20, 1000), Lines{"one two three"});
    EXPECT_TRUE(wrapLines("", 20, 1000).empty());
    EXPECT_TRUE(wrapLines(" \n\t ", 20, 1000).empty());
}

TEST(WrapLines, CountsCharactersNotBytes) {
    // Eight two-byte letters fill a line of capacity 8 exactly.
    EXPECT_EQ(wrapLines("éééé ééé", 10, 10), Lines{"éééé ééé"});
    EXPECT_EQ(wrapLines("éééé éééé", 10, 10), (Lines{"éééé", "éééé"}));
}

}  // namespace
}  // namespace sl::reports
