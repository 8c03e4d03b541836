#include "reports/receipt.hpp"

#include <algorithm>

#include "reports/file_names.hpp"
#include "reports/page_flow.hpp"
#include "reports/pdf_render.hpp"
#include "reports/text_layout.hpp"

namespace sl::reports {
namespace {

constexpr double kLeft = 90;
constexpr double kRight = 1150;
constexpr double kSummaryLeft = 660;

std::vector<std::string> addressLines(const std::string& address) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= address.size()) {
        auto end = address.find('\n', start);
        if (end == std::string::npos) end = address.size();
        std::string line = address.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::vector<std::string> receiptPages(const ReceiptInput& in) {
    const auto& L = in.labels;
    const std::string business =
        in.businessName && !in.businessName->empty() ? *in.businessName : std::string("Starledger");
    const std::string footer = L.generatedBy + " · " + in.dateStr;

    auto header = [&](SvgPage& page) {
        page.text(kLeft, 110, business, {.size = 18, .fill = kMuted, .serif = true});
        page.text(kRight, 110, L.number + ": " + in.number, {.size = 16, .fill = kMuted, .anchor = Anchor::End});
        page.rule(kLeft, 126, kRight, 1.5);
        return 166.0;
    };
    auto drawFooter = [&](SvgPage& page) {
        page.rule(kLeft, 1676, kRight, 1);
        page.text(kLeft, 1694, footer, {.size = 14, .fill = kMuted});
    };
    PageFlow flow(130, header, drawFooter);
    SvgPage& first = flow.page();

    // 1-6: header block.
    double y = 130;
    first.text(kLeft, y, business, {.size = 34, .fill = kInk, .bold = true, .serif = true});
    first.text(kRight, y, L.title, {.size = 34, .fill = kGold, .bold = true, .serif = true, .anchor = Anchor::End});
    y += 30;
    const double top = y;
    const TextStyle small{.size = 16, .fill = kMuted};
    if (in.businessAddress) {
        for (const auto& line : addressLines(*in.businessAddress)) {
            first.text(kLeft, y, line, small);
            y += 22;
        }
    }
    if (!in.taxConfig.taxNumber.empty()) {
        first.text(kLeft, y, L.taxNumberShort + ": " + in.taxConfig.taxNumber, small);
        y += 22;
    }
    TextStyle right = small;
    right.anchor = Anchor::End;
    first.text(kRight, top + 4, L.number + ": " + in.number, right);
    first.text(kRight, top + 28, L.date + ": " + in.dateStr, right);
    y = std::max(y, top + 48) + 24;
    first.rule(kLeft, y, kRight, 1.5);

    // 7-10: the client and the column headings.
    y += 40;
    first.text(kLeft, y, L.billedTo + ":", {.size = 15, .fill = kMuted, .bold = true});
    y += 26;
    flow.y = y;
    const auto nameLines = wrapLines(in.clientName, 22, kRight - kLeft);
    for (std::size_t i = 0; i < nameLines.size(); ++i) {
        if (i > 0) flow.y += 30;
        flow.ensure(0);
        flow.page().text(kLeft, flow.y, nameLines[i], {.size = 22, .fill = kInk, .bold = true, .serif = true});
    }
    flow.y += 46;
    auto columnHeadings = [&] {
        const TextStyle head{.size = 15, .fill = kGreen, .bold = true};
        flow.page().text(kLeft, flow.y, L.description, head);
        TextStyle headRight = head;
        headRight.anchor = Anchor::End;
        flow.page().text(kRight, flow.y, L.amount, headRight);
        flow.y += 12;
        flow.page().rule(kLeft, flow.y, kRight, 1);
        flow.y += 30;
    };
    flow.ensure(42);
    columnHeadings();

    // 11: line items; a description longer than the column wraps under itself.
    double sum = 0;
    const TextStyle item{.size = 19, .fill = kInk};
    TextStyle itemRight = item;
    itemRight.anchor = Anchor::End;
    for (const auto& li : in.lineItems) {
        sum += li.amount;
        auto lines = wrapLines(li.description, 19, 860);
        if (lines.empty()) lines.emplace_back();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (flow.y > kContentBottom) {
                flow.newPage();
                columnHeadings();
            }
            flow.page().text(kLeft, flow.y, lines[i], item);
            if (i == 0)
                flow.page().text(kRight, flow.y,
                                 li.amountText ? *li.amountText
                                               : money::formatMoney(in.currency, money::toCents(li.amount)),
                                 itemRight);
            flow.y += 34;
        }
    }

    // 12-14: totals.
    const double amount = money::roundMoney(sum);
    const money::TaxResult tax = money::computeTax(amount, in.taxConfig);
    struct Row {
        std::string label, value;
        std::string_view fill;
        bool bold;
        bool ruleAbove = false;
    };
    std::vector<Row> rows;
    auto money = [&](money::Cents c) { return money::formatMoney(in.currency, c); };
    auto rateText = [](const money::TaxLine& l) { return l.label + " (" + money::formatRate(l.rate) + "%)"; };
    if (in.taxConfig.enabled && !tax.lines.empty()) {
        if (tax.mode == money::TaxMode::Exclusive) {
            rows.push_back({L.subtotal, money(tax.subtotal), kInk, false});
            for (const auto& l : tax.lines) rows.push_back({rateText(l), money(l.amount), kInk, false});
            rows.push_back({L.total, money(tax.total), kInk, true, true});
        } else {
            rows.push_back({L.total, money(tax.total), kInk, true});
            for (const auto& l : tax.lines) rows.push_back({L.includes + " " + rateText(l), money(l.amount), kMuted, false});
            rows.push_back({L.subtotal, money(tax.subtotal), kMuted, false});
        }
    } else {
        rows.push_back({L.total, money(tax.total), kInk, true});
    }

    flow.y += 6;
    if (flow.y + 30 > kContentBottom) flow.newPage();
    flow.page().rule(620, flow.y, kRight, 1);
    flow.y += 30;
    for (const auto& row : rows) {
        if (flow.y > kContentBottom) flow.newPage();
        if (row.ruleAbove) {
            // The rule sits in a gap of its own: 16 px under the previous
            // row's baseline (clear of its descenders) and 22 px over the bold
            // Total's baseline (clear of its 18 px capitals). At 12 px above
            // that baseline, as first laid out, it cut through "Total".
            flow.y += 14;
            flow.page().rule(kSummaryLeft, flow.y - 22, kRight, 1);
        }
        const TextStyle st{.size = row.bold ? 18.0 : 16.0, .fill = row.fill, .bold = row.bold};
        TextStyle stRight = st;
        stRight.anchor = Anchor::End;
        flow.page().text(kSummaryLeft, flow.y, row.label, st);
        flow.page().text(kRight, flow.y, row.value, stRight);
        flow.y += row.bold ? 36 : 28;
    }
    return flow.finish();
}

std::expected<ReportDocument, std::string> buildReceipt(const ReceiptInput& input) {
    auto pdf = renderPdf(receiptPages(input), {.title = input.labels.title + " " + input.number});
    if (!pdf) return std::unexpected(pdf.error());
    return ReportDocument{std::move(*pdf), receiptFileName(input.number, input.clientName)};
}

}  // namespace sl::reports
