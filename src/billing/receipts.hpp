#pragma once
// From a paid journal item to the receipt page's input: which line item a
// session or a package gives, the receipt number, the long date in the
// interface language, the astrologer's business details and the tax settings
// in force (edits apply at once, saved or not).
#include <chrono>
#include <string>
#include <string_view>

#include "billing/records.hpp"
#include "reports/receipt.hpp"
#include "store/preferences.hpp"
#include "ui/texts.hpp"

namespace sl::billing {

// One paid item: a logged session's fee or a sold package's price.
struct ReceiptItem {
    std::string id;
    store::CalendarDate date;
    std::string description;
    double amount = 0;
    std::string currency;  // symbol; "$" when the row has none
};

// A session: its topic ("No Topic Specified" when empty), fee, session date.
ReceiptItem receiptItemFor(const Session& session, const ui::Texts& texts);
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
