// The receipt buttons' route: only items of the open card, the document saved
// under its file name, failures alerted, a cancelled save silent.
#include <gtest/gtest.h>

#include <memory>

#include "billing/billing_feature.hpp"
#include "i18n/texts.hpp"
#include "ui/page_events.hpp"
#include "workspace/workspace_data.hpp"

namespace sl::billing {
namespace {

using workspace::ActionContext;
using workspace::Form;

struct RecordingServices : ui::NativeServices {
    std::expected<bool, std::string> answer = true;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> saved;
    std::expected<bool, std::string> savePdf(const std::vector<std::uint8_t>& bytes, const std::string& name) override {
        saved.emplace_back(name, bytes);
        return answer;
    }
    std::expected<bool, std::string> saveText(const std::string&, const std::string&) override { return false; }
    std::expected<void, std::string> openExternal(const std::string&) override { return {}; }
};

store::Row makeRow(std::vector<std::string> cols, std::vector<store::Value> values) {
    return store::Row(std::make_shared<const std::vector<std::string>>(std::move(cols)), std::move(values));
}

class ReceiptAction : public ::testing::Test {
protected:
    workspace::Workspace ws;
    RecordingServices services;

    void SetUp() override {
        ws.edit([](workspace::WorkspaceState& s) {
            s.texts = i18n::textsFor("en");
            s.clock.fix(1765800000000);  // 2025-12-15
            s.settings.tax.enabled = true;
            s.settings.tax.components = {{"VAT", 20, false}};
            auto& card = s.slice<workspace::SelectedClient>();
            card.client = makeRow({"id", "name"}, {store::Value("c1"), store::Value("Zoë Çelik")});
            card.sessions = {makeRow({"id", "client_id", "session_date", "topic", "fee", "currency"},
                                     {store::Value("3f2a9c1e-0000"), store::Value("c1"),
                                      store::Value(store::CalendarDate{2025, 12, 1}), store::Value("Saturn return"),
                                      store::Value(std::int64_t{120}), store::Value("$")})};
            auto pkg = [](std::string id, std::string client, std::int64_t price) {
                return makeRow({"id", "client_id", "name", "total_sessions", "price", "currency", "purchased_at"},
                               {store::Value(id), store::Value(client), store::Value("3-Session Pack"),
                                store::Value(std::int64_t{3}), store::Value(price), store::Value("€"),
                                store::Value(store::CalendarDate{2025, 11, 2})});
            };
            s.slice<workspace::WorkspaceData>().packages = {pkg("beef0000", "c1", 300), pkg("free0000", "c1", 0),
                                                            pkg("other000", "c2", 90)};
        });
    }

    ui::PageEvents post(std::multimap<std::string, std::string> fields) {
        ui::PageEvents events;
        const Form form(fields);
        ActionContext cx(ws, services, events, form);
        issueReceipt(cx);
        return events;
    }
};

TEST_F(ReceiptAction, SessionAndPackageOfTheOpenCard) {
    EXPECT_TRUE(post({{"kind", "session"}, {"id", "3f2a9c1e-0000"}}).empty());
    ASSERT_EQ(services.saved.size(), 1u);
    // The name's letters are written in ASCII ("Zoë Çelik" → Zoe_Celik).
    EXPECT_EQ(services.saved[0].first, "Receipt_R_20251215_3f2a_Zoe_Celik.pdf");
    EXPECT_EQ(std::string(services.saved[0].second.begin(), services.saved[0].second.begin() + 5), "%PDF-");

    post({{"kind", "package"}, {"id", "beef0000"}});
    ASSERT_EQ(services.saved.size(), 2u);
    EXPECT_EQ(services.saved[1].first, "Receipt_R_20251215_beef_Zoe_Celik.pdf");
}

TEST_F(ReceiptAction, NothingForOtherItems) {
    post({{"kind", "package"}, {"id", "free0000"}});   // price 0: no receipt
    post({{"kind", "package"}, {"id", "other000"}});   // another client's package
    post({{"kind", "session"}, {"id", "gone"}});
    EXPECT_TRUE(services.saved.empty());
    ws.edit([](workspace::WorkspaceState& s) { s.slice<workspace::SelectedClient>().client.reset(); });
    post({{"kind", "session"}, {"id", "3f2a9c1e-0000"}});
    EXPECT_TRUE(services.saved.empty());
    EXPECT_THROW(post({{"kind", "invoice"}, {"id", "x"}}), workspace::BadRequest);
    EXPECT_THROW(post({{"kind", "session"}}), workspace::BadRequest);
}

TEST_F(ReceiptAction, CancelledIsSilentAFailureIsAlerted) {
    services.answer = false;
    EXPECT_TRUE(post({{"kind", "session"}, {"id", "3f2a9c1e-0000"}}).empty());
    services.answer = std::unexpected(std::string("Permission denied"));
    const auto ev = post({{"kind", "session"}, {"id", "3f2a9c1e-0000"}});
    ASSERT_EQ(ev.list().size(), 1u);
    EXPECT_EQ(ev.list()[0].kind, ui::PageEvent::Kind::Alert);
    EXPECT_EQ(ev.list()[0].value, "Permission denied");
}

}  // namespace
}  // namespace sl::billing
