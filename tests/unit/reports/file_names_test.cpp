#include "reports/file_names.hpp"

#include <gtest/gtest.h>

namespace sl::reports {
namespace {

TEST(FileNames, ReportTitles) {
    struct Case {
        const char* title;
        const char* file;
    };
    const Case cases[] = {
        {"Ada Lovelace · Natal", "Starledger_Ada_Lovelace_Natal.pdf"},
        {"Zoë Çelik · Natal", "Starledger_Zo_elik_Natal.pdf"},
        {"  __Ada__  ", "Starledger_Ada.pdf"},
        {"a_ b", "Starledger_a__b.pdf"},
        {"../../etc/passwd", "Starledger_etc_passwd.pdf"},
        {"C:\\x:y*?\"<>|", "Starledger_C_x_y.pdf"},
        {"Ğüşçöı", "Starledger_Chart.pdf"},
        {"Иван Петров", "Starledger_Chart.pdf"},
        {"", "Starledger_Chart.pdf"},
        {"___", "Starledger_Chart.pdf"},
        {"2024", "Starledger_2024.pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(reportFileName(c.title), c.file) << c.title;
}

TEST(FileNames, Receipts) {
    EXPECT_EQ(receiptFileName("R-20260307-3f2a", "Ada Lovelace"), "Receipt_R_20260307_3f2a_Ada_Lovelace.pdf");
    // A name of non-ASCII letters only still gives a name from the number.
    EXPECT_EQ(receiptFileName("R-20260307-3f2a", "Иван Петров"), "Receipt_R_20260307_3f2a.pdf");
    EXPECT_EQ(receiptFileName("", "Ğüş"), "Receipt_Starledger.pdf");
    EXPECT_EQ(receiptFileName("", ""), "Receipt_Starledger.pdf");
}

}  // namespace
}  // namespace sl::reports
