#include "i18n/collation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sl::i18n;

// Sorting by keys gives the order compare() gives, digit runs numerically.
TEST(CollationKey, OrdersAsCompare) {
    for (const char* code : {"en", "de", "tr", "ja"}) {
        Collator c(code);
        const std::vector<std::string> texts = {"Client 10", "Client 2", "client 1", "Çelik", "Cem", "Zoë",
                                                "Émile", "", "a", "A", "Ölçer", "Oz", "東京", "2", "10"};
        for (const auto& a : texts)
            for (const auto& b : texts) {
                const int byCompare = c.compare(a, b);
                const std::string ka = c.sortKey(a), kb = c.sortKey(b);
                const int byKey = ka < kb ? -1 : kb < ka ? 1 : 0;
                EXPECT_EQ(byKey, byCompare) << code << ": " << a << " vs " << b;
            }
        EXPECT_LT(c.sortKey("Client 2"), c.sortKey("Client 10")) << code;
    }
}
