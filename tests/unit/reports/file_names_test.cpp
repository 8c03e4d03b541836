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
        {"Zoë Çelik · Natal", "Starledger_Zoe_Celik_Natal.pdf"},
        {"Amélie Dubois · Natal", "Starledger_Amelie_Dubois_Natal.pdf"},
        {"Анастасия Петрова · Natal", "Starledger_Anastasiia_Petrova_Natal.pdf"},
        {"Щукина Юлия Хасановна", "Starledger_Shchukina_Iuliia_Khasanovna.pdf"},
        {"Ελένη Παππά", "Starledger_Elene_Pappa.pdf"},
        {"山田太郎", "Starledger_shan_tian_tai_lang.pdf"},
        {"  __Ada__  ", "Starledger_Ada.pdf"},
        {"a_ b", "Starledger_a__b.pdf"},
        {"../../etc/passwd", "Starledger_etc_passwd.pdf"},
        {"C:\\x:y*?\"<>|", "Starledger_C_x_y.pdf"},
        {"Ğüşçöı", "Starledger_Guscoi.pdf"},
        {"Иван Петров", "Starledger_Ivan_Petrov.pdf"},
        // Nothing with a Latin form left: the fallback.
        {"\u2648\uFE0E \u2605", "Starledger_Chart.pdf"},
        {"", "Starledger_Chart.pdf"},
        {"___", "Starledger_Chart.pdf"},
        {"2024", "Starledger_2024.pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(reportFileName(c.title), c.file) << c.title;
}

TEST(FileNames, Receipts) {
    EXPECT_EQ(receiptFileName("R-20260307-3f2a", "Ada Lovelace"), "Receipt_R_20260307_3f2a_Ada_Lovelace.pdf");
    // The client's name in any script is kept, in ASCII letters.
    EXPECT_EQ(receiptFileName("R-20260307-3f2a", "Анастасия Петрова"), "Receipt_R_20260307_3f2a_Anastasiia_Petrova.pdf");
    EXPECT_EQ(receiptFileName("R-20260307-3f2a", "Amélie"), "Receipt_R_20260307_3f2a_Amelie.pdf");
    EXPECT_EQ(receiptFileName("", "Ğüş"), "Receipt_Gus.pdf");
    // A name with nothing left still gives a name from the number.
    EXPECT_EQ(receiptFileName("R-20260307-3f2a", "\u2606\u2606"), "Receipt_R_20260307_3f2a.pdf");
    EXPECT_EQ(receiptFileName("", "\u2606"), "Receipt_Starledger.pdf");
    EXPECT_EQ(receiptFileName("", ""), "Receipt_Starledger.pdf");
}

}  // namespace
}  // namespace sl::reports
