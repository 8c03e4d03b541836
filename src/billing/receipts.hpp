#pragma once
// From a paid journal item to the receipt page's input: which line item a
// session or a package gives, the receipt number, the long date in the
// interface language, the astrologer's business details and the tax settings
// in force (edits apply at once, saved or not).
#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "billing/records.hpp"
#include "reports/receipt.hpp"
#include "store/preferences.hpp"
#include "ui/texts.hpp"

namespace sl::billing {

// One paid item: a logged session's fee or a sold package's price.
struct ReceiptItem {
    ReceiptItem() = default;
    ReceiptItem(std::string i, store::CalendarDate d, std::string desc, double a, std::string cur)
        : id(std::move(i)), date(d), description(std::move(desc)), amount(a), currency(std::move(cur)) {}

    std::string id;
    store::CalendarDate date;
    std::string description;
    double amount = 0;
    std::string currency;  // symbol; "$" when the row has none
    // Paid for by a package: the amount column reads "Prepaid", the amount
    // is 0 and no tax is added or shown (the package's own receipt carries it).
    bool prepaid = false;
    std::string prepaidText;
};

// A session: its topic ("No Topic Specified" when empty), fee, session date.
// A session drawn from a package is never charged again: its line reads the
// topic and the package's name (`packageName`, "" when the package is not
// loaded), "Prepaid" and 0.
ReceiptItem receiptItemFor(const Session& session, const ui::Texts& texts, std::string_view packageName = {});
// A package: its name, price, purchase date.
ReceiptItem receiptItemFor(const Package& package);

// Whether the item has a receipt button: a package only with a price above 0.
inline bool hasReceipt(const Package& package) { return package.price > 0; }

reports::ReceiptLabels receiptLabels(const ui::Texts& texts);

// The stored tax settings read by the receipt rules (money/tax.hpp).
money::TaxConfig taxConfigFrom(const store::TaxConfig& stored);

struct ReceiptParty {
    std::string clientName;
    std::string astrologerName;  // the signature name; "" = none
};

reports::ReceiptInput receiptInputFor(const ReceiptItem& item, const ReceiptParty& party, money::TaxConfig tax,
                                      std::chrono::year_month_day localToday, const ui::Texts& texts);
inline reports::ReceiptInput receiptInputFor(const ReceiptItem& item, const ReceiptParty& party,
                                             const store::TaxConfig& tax, std::chrono::year_month_day localToday,
                                             const ui::Texts& texts) {
    return receiptInputFor(item, party, taxConfigFrom(tax), localToday, texts);
}

}  // namespace sl::billing
