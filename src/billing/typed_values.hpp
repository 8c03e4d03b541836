#pragma once
// The session journal's and the package form's values, checked before
// anything is written (workspace/field_checks.hpp): a refused value throws
// FieldRefused naming its form field, and the form keeps what was typed.
//
// Fees and prices are whole numbers in the unit of their currency, within
// the INTEGER columns that hold them, so what is stored is what was typed; a
// package has at least one session.
#include "billing/journal.hpp"
#include "billing/packages.hpp"
#include "workspace/field_checks.hpp"

namespace sl::billing {

inline void requireJournalValues(const ui::Texts& t, const JournalForm& f) {
    workspace::requireIsoDate(t, "date", f.date, workspace::kFirstRecordYear, workspace::kLastRecordYear);
    workspace::requireFilled(t, "topic", f.topic);
    workspace::requireWholeNumber(t, "fee", f.fee, 0, workspace::kMaxStoredInteger);
    if (!f.currency.empty()) workspace::requireListedCurrency(t, "currency", f.currency);
}

inline void requireEditValues(const ui::Texts& t, const SessionEditForm& f) {
    workspace::requireIsoDate(t, "date", f.date, workspace::kFirstRecordYear, workspace::kLastRecordYear);
    if (!f.time.empty()) workspace::requireClockTime(t, "time", f.time);
    workspace::requireFilled(t, "topic", f.topic);
    workspace::requireWholeNumber(t, "fee", f.fee, 0, workspace::kMaxStoredInteger);
    if (!f.currency.empty()) workspace::requireListedCurrency(t, "currency", f.currency);
}

inline void requireSellValues(const ui::Texts& t, const SellForm& f) {
    workspace::requireFilled(t, "name", f.name);
    workspace::requireWholeNumber(t, "sessions", f.sessions, 1, workspace::kMaxStoredInteger);
    workspace::requireIsoDate(t, "purchased", f.purchasedAt, workspace::kFirstRecordYear, workspace::kLastRecordYear);
    if (!f.price.empty()) workspace::requireWholeNumber(t, "price", f.price, 0, workspace::kMaxStoredInteger);
    if (!f.currency.empty()) workspace::requireListedCurrency(t, "currency", f.currency);
}

}  // namespace sl::billing
