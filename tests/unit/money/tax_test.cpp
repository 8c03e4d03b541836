#include "money/tax.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sl::money {
namespace {

TaxConfig config(TaxMode mode, std::vector<TaxComponent> comps) {
    TaxConfig c;
    c.enabled = true;
    c.mode = mode;
    c.components = std::move(comps);
    return c;
}

std::vector<Cents> lineAmounts(const TaxResult& r) {
    std::vector<Cents> out;
    for (const auto& l : r.lines) out.push_back(l.amount);
    return out;
}

// Half a cent goes up, decided on the number as written: the binary value of
// 1.005 is 1.00499999999999989..., of 10.075 10.0749999999999993...
TEST(RoundMoney, HalfUpOnTheWrittenDecimal) {
    struct Case {
        double in, out;
    };
    const Case cases[] = {
        {1.005, 1.01},   {2.675, 2.68},     {10.075, 10.08},  {1.255, 1.26},    {8.345, 8.35},
        {0.125, 0.13},   {1.0049999, 1.0},  {1.00499999999, 1.0}, {2.674999, 2.67}, {0.1 + 0.2, 0.3},
        {120, 120},      {0, 0},            {-0.0, 0},        {-1.005, -1.0},   {-1.006, -1.01},
        {-2.5, -2.5},    {1234567.895, 1234567.9}, {0.004999, 0}, {0.005, 0.01},
    };
    for (const auto& c : cases) EXPECT_EQ(roundMoney(c.in), c.out) << c.in;
}

TEST(RoundMoney, NonFiniteGivesZero) {
    EXPECT_EQ(roundMoney(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(roundMoney(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(roundMoney(-std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(toCents(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(RoundMoney, CentsAndTheEdgeOfExactness) {
    EXPECT_EQ(toCents(1.005), 101);
    EXPECT_EQ(toCents(2.675), 268);
    EXPECT_EQ(toCents(-1.005), -100);
    EXPECT_EQ(toCents(9e13), 9'000'000'000'000'000LL);
    EXPECT_EQ(roundMoney(9e13 + 0.125), 9e13 + 0.125);  // above the limit: unchanged
    EXPECT_EQ(toCents(1e300), std::numeric_limits<Cents>::max());
}

TEST(FormatMoney, TwoDecimalsNoGrouping) {
    EXPECT_EQ(formatMoney("$", 12000), "$120.00");
    EXPECT_EQ(formatMoney("€", 5), "€0.05");
    EXPECT_EQ(formatMoney("£", 123456789), "£1234567.89");
    EXPECT_EQ(formatMoney("$", -150), "$-1.50");
    EXPECT_EQ(formatMoney("$", 0), "$0.00");
}

TEST(FormatRate, ShortestDecimal) {
    EXPECT_EQ(formatRate(10), "10");
    EXPECT_EQ(formatRate(9.975), "9.975");
    EXPECT_EQ(formatRate(0.1), "0.1");
    EXPECT_EQ(formatRate(-0.0), "0");
}

// The worked rows of the receipts' tax rules.
TEST(ComputeTax, WorkedRows) {
    struct Row {
        double amount;
        TaxMode mode;
        std::vector<TaxComponent> comps;
        Cents subtotal;
        std::vector<Cents> lines;
        Cents totalTax, total;
    };
    const Row rows[] = {
        {100, TaxMode::Exclusive, {{"GST", 5, false}, {"QST", 9.975, true}}, 10000, {500, 1047}, 1547, 11547},
        {115, TaxMode::Inclusive, {{"GST", 10, false}}, 10455, {1045}, 1045, 11500},
        {100, TaxMode::Inclusive, {{"A", 5, false}, {"B", 5, false}}, 9091, {455, 454}, 909, 10000},
        {100, TaxMode::Inclusive, {{"GST", 5, false}, {"QST", 9.975, true}}, 8660, {433, 907}, 1340, 10000},
    };
    for (const auto& row : rows) {
        const TaxResult r = computeTax(row.amount, config(row.mode, row.comps));
        SCOPED_TRACE(row.amount);
        EXPECT_EQ(r.subtotal, row.subtotal);
        EXPECT_EQ(lineAmounts(r), row.lines);
        EXPECT_EQ(r.totalTax, row.totalTax);
        EXPECT_EQ(r.total, row.total);
        ASSERT_EQ(r.lines.size(), row.comps.size());
        for (std::size_t i = 0; i < r.lines.size(); ++i) {
            EXPECT_EQ(r.lines[i].label, row.comps[i].label);
            EXPECT_EQ(r.lines[i].rate, row.comps[i].rate);
        }
    }
}

TEST(ComputeTax, ExclusiveOneComponent) {
    const TaxResult r = computeTax(120, config(TaxMode::Exclusive, {{"VAT", 20, false}}));
    EXPECT_EQ(r.subtotal, 12000);
    EXPECT_EQ(lineAmounts(r), std::vector<Cents>{2400});
    EXPECT_EQ(r.total, 14400);
}

// Inclusive: the total is the amount and subtotal + lines add up to it, for
// many amounts and awkward rate sets.
TEST(ComputeTax, InclusiveAlwaysAddsUpToTheAmount) {
    const std::vector<std::vector<TaxComponent>> sets = {
        {{"A", 5, false}, {"B", 5, false}},
        {{"A", 7.5, false}, {"B", 3.3, true}, {"C", 12.25, false}},
        {{"A", 33.3, true}, {"B", 0.1, true}},
        {{"A", 99.9, false}},
    };
    for (const auto& comps : sets) {
        for (int amount = 0; amount <= 2000; amount += 7) {
            const TaxResult r = computeTax(amount, config(TaxMode::Inclusive, comps));
            Cents sum = r.subtotal;
            for (Cents c : lineAmounts(r)) sum += c;
            ASSERT_EQ(r.total, amount * 100LL) << amount;
            ASSERT_EQ(sum, r.total) << amount;
            ASSERT_EQ(r.totalTax, r.total - r.subtotal) << amount;
        }
    }
}

TEST(ComputeTax, WhatCountsAsNoTax) {
    auto onlyTotal = [](const TaxResult& r, Cents total) {
        EXPECT_TRUE(r.lines.empty());
        EXPECT_EQ(r.subtotal, total);
        EXPECT_EQ(r.total, total);
        EXPECT_EQ(r.totalTax, 0);
    };
    TaxConfig disabled = config(TaxMode::Exclusive, {{"GST", 5, false}});
    disabled.enabled = false;
    onlyTotal(computeTax(80, disabled), 8000);
    onlyTotal(computeTax(80, config(TaxMode::Exclusive, {{"GST", 0, false}, {"X", -3, false}})), 8000);
    onlyTotal(computeTax(80, config(TaxMode::Inclusive, {})), 8000);
    onlyTotal(computeTax(-5, config(TaxMode::Exclusive, {})), 0);
    onlyTotal(computeTax(std::numeric_limits<double>::quiet_NaN(), disabled), 0);
    onlyTotal(computeTax(80, config(TaxMode::Exclusive,
                                    {{"N", std::numeric_limits<double>::quiet_NaN(), false}})), 8000);
}

TEST(ComputeTax, RatesClampedAndLabelsTrimmed) {
    const TaxResult r = computeTax(50, config(TaxMode::Exclusive, {{"  Big ", 250, false}}));
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].label, "Big");
    EXPECT_EQ(r.lines[0].rate, 100);
    EXPECT_EQ(r.lines[0].amount, 5000);
    EXPECT_EQ(r.total, 10000);
}

// Half-cent tax amounts on both sides of the tie.
TEST(ComputeTax, HalfCentLinesRoundUp) {
    // 10.5 % of 1 = 0.105 -> 0.11; 10.4 % of 1 = 0.104 -> 0.10.
    EXPECT_EQ(lineAmounts(computeTax(1, config(TaxMode::Exclusive, {{"T", 10.5, false}}))), std::vector<Cents>{11});
    EXPECT_EQ(lineAmounts(computeTax(1, config(TaxMode::Exclusive, {{"T", 10.4, false}}))), std::vector<Cents>{10});
    // 0.15 % of 3 = 0.0045 -> 0.00; 0.15 % of 10 = 0.015 -> 0.02.
    EXPECT_EQ(lineAmounts(computeTax(3, config(TaxMode::Exclusive, {{"T", 0.15, false}}))), std::vector<Cents>{0});
    EXPECT_EQ(lineAmounts(computeTax(10, config(TaxMode::Exclusive, {{"T", 0.15, false}}))), std::vector<Cents>{2});
}

TEST(TaxConfigJson, LoadingRules) {
    const TaxConfig c = parseTaxConfig(
        R"({"enabled":1,"mode":"inclusive","components":[{"label":"GST","rate":"9.975","compound":true},)"
        R"({"label":5,"rate":"abc"},{"rate":7}],"taxNumber":"  12-345 ","businessAddress":"\n Main St 1\nTown \n"})");
    EXPECT_TRUE(c.enabled);
    EXPECT_EQ(c.mode, TaxMode::Inclusive);
    ASSERT_EQ(c.components.size(), 3u);
    EXPECT_EQ(c.components[0].label, "GST");
    EXPECT_EQ(c.components[0].rate, 9.975);
    EXPECT_TRUE(c.components[0].compound);
    EXPECT_EQ(c.components[1].label, "");
    EXPECT_EQ(c.components[1].rate, 0);
    EXPECT_EQ(c.components[2].rate, 7);
    EXPECT_FALSE(c.components[2].compound);
    EXPECT_EQ(c.taxNumber, "12-345");
    EXPECT_EQ(c.businessAddress, "Main St 1\nTown");

    struct Case {
        const char* json;
        bool enabled;
        TaxMode mode;
        std::size_t comps;
    };
    const Case cases[] = {
        {"not json", false, TaxMode::Exclusive, 0},
        {"[1,2]", false, TaxMode::Exclusive, 0},
        {R"({"enabled":"yes","mode":"Inclusive","components":{"a":1}})", true, TaxMode::Exclusive, 0},
        {R"({"enabled":0,"mode":"inclusive"})", false, TaxMode::Inclusive, 0},
        {R"({"enabled":"","components":[]})", false, TaxMode::Exclusive, 0},
        {R"({"enabled":true,"components":[null]})", true, TaxMode::Exclusive, 1},
    };
    for (const auto& k : cases) {
        const TaxConfig p = parseTaxConfig(k.json);
        EXPECT_EQ(p.enabled, k.enabled) << k.json;
        EXPECT_EQ(p.mode, k.mode) << k.json;
        EXPECT_EQ(p.components.size(), k.comps) << k.json;
    }
}

TEST(TaxConfigJson, RoundTripAndEmptyFieldsLeftOut) {
    TaxConfig c = config(TaxMode::Inclusive, {{"GST", 5, false}, {"QST", 9.975, true}});
    c.taxNumber = " 99 ";
    const std::string json = taxConfigJson(c);
    EXPECT_EQ(json,
              R"({"enabled":true,"mode":"inclusive","components":[{"label":"GST","rate":5.0,"compound":false},)"
              R"({"label":"QST","rate":9.975,"compound":true}],"taxNumber":"99"})");
    const TaxConfig back = parseTaxConfig(json);
    EXPECT_EQ(back.components.size(), 2u);
    EXPECT_EQ(back.components[1].rate, 9.975);
    EXPECT_EQ(back.taxNumber, "99");
    EXPECT_EQ(back.businessAddress, "");
}

// As tax offices write them: up to four decimals (Quebec's QST 9.975, a
// 8.8750 county rate); 0 and 100 are rates like any other, and a number
// beyond either end is clamped to it. Only what is no such number is refused.
TEST(ReadTaxRate, UpToFourDecimalsClampedToZeroAndHundred) {
    struct Case {
        const char* typed;
        bool ok;
        double rate;
    };
    const Case cases[] = {
        {"5", true, 5},          {" 9.975 ", true, 9.975}, {"0.1", true, 0.1},     {"99.9", true, 99.9},
        {"8.8750", true, 8.875}, {"0.0001", true, 0.0001}, {".5", true, 0.5},      {"7.", true, 7},
        {"0", true, 0},          {"100", true, 100},       {"100.0", true, 100},   {"-5", true, 0},
        {"150", true, 100},      {"", true, 0},            {"   ", true, 0},      {"+2.5", true, 2.5},
        {"9.97512", false, 0},   {"0.00001", false, 0},    {"abc", false, 0},      {"5,5", false, 0},
        {"nan", false, 0},       {"inf", false, 0},        {"1e3", false, 0},      {"12%", false, 0},
        {".", false, 0},         {"-", false, 0},          {"1.2.3", false, 0},
    };
    for (const auto& c : cases) {
        double rate = -1;
        EXPECT_EQ(readTaxRate(c.typed, rate), c.ok) << c.typed;
        if (c.ok) {
            EXPECT_EQ(rate, c.rate) << c.typed;
        }
    }
}

}  // namespace
}  // namespace sl::money
