#include "billing/receipts.hpp"

#include "billing/receipt_number.hpp"
#include "i18n/date_format.hpp"

namespace sl::billing {
namespace {

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

std::chrono::year_month_day ymd(const store::CalendarDate& d) {
    return {std::chrono::year{d.year}, std::chrono::month{static_cast<unsigned>(d.month)},
            std::chrono::day{static_cast<unsigned>(d.day)}};
}

}  // namespace

ReceiptItem receiptItemFor(const Session& session, const ui::Texts& texts, std::string_view packageName) {
    const std::string topic = trimmed(session.topic);
    ReceiptItem item{session.id, session.session_date,
                     topic.empty() ? std::string(texts.get("topicNotEntered")) : topic,
                     static_cast<double>(session.fee), std::string(shownCurrency(session.currency))};
    if (!session.package_id.empty()) {
        const std::string name = trimmed(packageName);
        if (!name.empty()) item.description += " \u00B7 " + name;
        item.amount = 0;
        item.prepaid = true;
        item.prepaidText = std::string(texts.get("receiptPrepaid"));
    }
    return item;
}

ReceiptItem receiptItemFor(const Package& package) {
    return {package.id, package.purchased_at, package.name, static_cast<double>(package.price),
            std::string(shownCurrency(package.currency))};
}

reports::ReceiptLabels receiptLabels(const ui::Texts& t) {
    auto s = [&](std::string_view key) { return std::string(t.get(key)); };
    return {s("receiptTitle"),    s("receiptBilledTo"), s("receiptNumber"), s("receiptDate"),
            s("receiptDescription"), s("receiptAmount"), s("receiptSubtotal"), s("receiptTotal"),
            s("receiptIncludes"), s("taxNumberShort"),  s("pdfGeneratedBy")};
}

money::TaxConfig taxConfigFrom(const store::TaxConfig& stored) { return money::parseTaxConfig(store::encodeTaxConfig(stored)); }

reports::ReceiptInput receiptInputFor(const ReceiptItem& item, const ReceiptParty& party, money::TaxConfig tax,
                                      std::chrono::year_month_day localToday, const ui::Texts& texts) {
    reports::ReceiptInput in;
    if (auto name = trimmed(party.astrologerName); !name.empty()) in.businessName = std::move(name);
    // A prepaid line adds no tax: the package's price was taxed on its own receipt.
    if (item.prepaid) tax.enabled = false;
    tax.taxNumber = trimmed(tax.taxNumber);
    tax.businessAddress = trimmed(tax.businessAddress);
    in.taxConfig = std::move(tax);
    if (!in.taxConfig.businessAddress.empty()) in.businessAddress = in.taxConfig.businessAddress;
    in.clientName = party.clientName;
    in.number = receiptNumber(localToday, item.id);
    in.dateStr = i18n::formatDate(ymd(item.date), i18n::DateFormat::Long, texts.code());
    in.currency = item.currency.empty() ? "$" : item.currency;
    in.lineItems = {{item.description, item.amount, std::nullopt}};
    if (item.prepaid) in.lineItems.front().amountText = item.prepaidText;
    in.labels = receiptLabels(texts);
    return in;
}

}  // namespace sl::billing
