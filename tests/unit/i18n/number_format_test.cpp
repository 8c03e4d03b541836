#include "i18n/number_format.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

using namespace sl::i18n;

TEST(NumberFormat, GroupsByLocale) {
    struct Case {
        std::int64_t value;
        const char* locale;
        std::string expected;
    };
    const Case cases[] = {
        {0, "en_US", "0"},
        {999, "en_US", "999"},
        {1000, "en_US", "1,000"},
        {1240, "en-US", "1,240"},
        {1234567, "en_US", "1,234,567"},
        {-1234567, "en_US", "-1,234,567"},
        {999, "de_DE", "999"},
        {1000, "de_DE", "1.000"},
        {1234567, "de_DE", "1.234.567"},
        {-45000, "de_DE", "-45.000"},
        // Indian grouping: three, then twos.
        {1234567, "hi_IN", "12,34,567"},
        {INT64_MAX, "en_US", "9,223,372,036,854,775,807"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatInteger(c.value, c.locale), c.expected) << c.value << " " << c.locale;
}

TEST(NumberFormat, DecimalsAtMostAndTrailingZerosDropped) {
    EXPECT_EQ(formatDecimal(45.0, 2, "en_US"), "45");
    EXPECT_EQ(formatDecimal(33.5, 2, "en_US"), "33.5");
    EXPECT_EQ(formatDecimal(1234.56, 2, "en_US"), "1,234.56");
    EXPECT_EQ(formatDecimal(1234.56, 2, "de_DE"), "1.234,56");
    EXPECT_EQ(formatDecimal(2.345, 0, "en_US"), "2");
    EXPECT_EQ(formatDecimal(-0.0, 2, "en_US"), "0");
    EXPECT_EQ(formatDecimal(0.001, 2, "en_US"), "0");
}

TEST(NumberFormat, PosixNameToIcuLocale) {
    EXPECT_EQ(icuLocaleOfPosixName("de_DE.UTF-8"), "de_DE");
    EXPECT_EQ(icuLocaleOfPosixName("de_DE.UTF-8@euro"), "de_DE");
    EXPECT_EQ(icuLocaleOfPosixName("de_DE@euro"), "de_DE");
    EXPECT_EQ(icuLocaleOfPosixName("en_GB"), "en_GB");
    for (const char* plain : {"C", "POSIX", "C.UTF-8", "C.utf8", ""}) EXPECT_EQ(icuLocaleOfPosixName(plain), "en_US") << plain;
}

TEST(NumberFormat, VariablesInSetlocaleOrder) {
    EXPECT_EQ(numberLocaleFromVariables("de_DE.UTF-8", "fr_FR.UTF-8", "en_GB.UTF-8"), "de_DE");
    EXPECT_EQ(numberLocaleFromVariables(nullptr, "fr_FR.UTF-8", "en_GB.UTF-8"), "fr_FR");
    // An empty variable counts as not set.
    EXPECT_EQ(numberLocaleFromVariables("", "", "en_GB.UTF-8"), "en_GB");
    EXPECT_EQ(numberLocaleFromVariables(nullptr, nullptr, nullptr), "en_US");
    EXPECT_EQ(numberLocaleFromVariables(nullptr, nullptr, "C.UTF-8"), "en_US");
}

namespace {
// Sets the three variables for one test and puts the old values back.
class LocaleEnv {
public:
    LocaleEnv(const char* lcAll, const char* lcNumeric, const char* lang) {
        for (int i = 0; i < 3; ++i) {
            const char* old = std::getenv(kNames[i]);
            m_old[i] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        set(0, lcAll);
        set(1, lcNumeric);
        set(2, lang);
    }
    ~LocaleEnv() {
        for (int i = 0; i < 3; ++i) set(i, m_old[i] ? m_old[i]->c_str() : nullptr);
    }

private:
    static void set(int i, const char* v) {
        if (v) ::setenv(kNames[i], v, 1);
        else ::unsetenv(kNames[i]);
    }
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_NUMERIC", "LANG"};
    std::optional<std::string> m_old[3];
};
}  // namespace

TEST(NumberFormat, ComputerFormatFollowsEnvironment) {
    {
        LocaleEnv env(nullptr, "de_DE.UTF-8", "en_US.UTF-8");
        EXPECT_EQ(systemNumberLocale(), "de_DE");
        EXPECT_EQ(formatInteger(1240), "1.240");
        EXPECT_EQ(formatDecimal(1240.5), "1.240,5");
    }
    {
        LocaleEnv env(nullptr, nullptr, "en_US.UTF-8");
        EXPECT_EQ(formatInteger(1240), "1,240");
    }
    {
        LocaleEnv env("C", "de_DE.UTF-8", nullptr);
        EXPECT_EQ(formatInteger(1240), "1,240");
    }
}
