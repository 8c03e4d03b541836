// The receipt buttons of the session timeline and the packages section.
//   POST /act/receipts/issue   kind=session|package, id=<row id>
#include "billing/billing_feature.hpp"
#include "billing/receipts.hpp"
#include "store/diag_log.hpp"
#include "workspace/workspace_data.hpp"

namespace sl::billing {

using workspace::ActionContext;
using workspace::BadRequest;
using workspace::WorkspaceState;

namespace {

// The in-memory settings (edits count at once, saved or not) as the receipt
// rules read them.
money::TaxConfig taxConfigOf(const workspace::TaxConfig& t) {
    money::TaxConfig out;
    out.enabled = t.enabled;
    out.mode = t.mode == "inclusive" ? money::TaxMode::Inclusive : money::TaxMode::Exclusive;
    for (const auto& c : t.components) out.components.push_back({c.label, c.rate, c.compound});
    out.taxNumber = t.taxNumber;
    out.businessAddress = t.businessAddress;
    return out;
}

std::chrono::year_month_day ymd(const store::CalendarDate& d) {
    return {std::chrono::year{d.year}, std::chrono::month{static_cast<unsigned>(d.month)},
            std::chrono::day{static_cast<unsigned>(d.day)}};
}

}  // namespace

// Only for an item of the open card; the page is built and saved outside the
// workspace lock. A failure is logged ("Receipt failed:") and alerted with
// its text; a cancelled save says nothing. The button is disabled while its
// request runs (hx-disabled-elt), and the answer re-draws nothing.
void issueReceipt(ActionContext& cx) {
    cx.noRerender();
    const std::string kind = cx.form.required("kind");
    const std::string id = cx.form.required("id");
    if (kind != "session" && kind != "package") throw BadRequest("unknown receipt kind");

    auto input = cx.edit([&](WorkspaceState& s) -> std::optional<reports::ReceiptInput> {
        const auto& card = s.slice<workspace::SelectedClient>();
        if (!card.client) return std::nullopt;
        std::optional<ReceiptItem> item;
        if (kind == "session") {
            for (const auto& row : card.sessions) {
                if (row.text("id") != id) continue;
                const Session session = sessionFromRow(row);
                if (!session.appt_status.empty()) continue;  // a booking is no paid item yet
                std::string packageName;
                if (!session.package_id.empty())
                    for (const auto& p : s.slice<workspace::WorkspaceData>().packages)
                        if (p.text("id") == session.package_id) packageName = p.text("name");
                item = receiptItemFor(session, s.texts, packageName);
            }
        } else {
            for (const auto& row : s.slice<workspace::WorkspaceData>().packages) {
                if (row.text("id") != id || row.text("client_id") != card.id()) continue;
                const Package p = packageFromRow(row);
                if (hasReceipt(p)) item = receiptItemFor(p);
            }
        }
        if (!item) return std::nullopt;
        return receiptInputFor(*item, {card.client->text("name"), s.settings.astrologerName},
                               taxConfigOf(s.settings.tax), ymd(s.clock.localToday()), s.texts);
    });
    // The item is gone (deleted in another window) or no card is open.
    if (!input) return;

    std::optional<std::string> error;
    try {
        auto doc = reports::buildReceipt(*input);
        if (!doc) {
            error = doc.error();
        } else if (auto saved = cx.services().savePdf(doc->pdf, doc->fileName); !saved) {
            error = saved.error();
        }
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (error) {
        store::logError("Receipt failed:", *error);
        cx.alert(*error);
    }
}

}  // namespace sl::billing
