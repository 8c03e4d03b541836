// A client save with tampered birth values is refused before anything is
// written, naming the field; the form keeps what was typed. Both sides of the
// birth-year range the chart engine covers.
#include "clients/clients_feature.hpp"
#include "db/support/pg_fixture.hpp"
#include "workspace/actions.hpp"
#include "workspace/field_checks.hpp"
#include "workspace/shell.hpp"

using namespace sl::workspace;

namespace {

struct NoServices : sl::ui::NativeServices {
    std::expected<bool, std::string> savePdf(const std::vector<std::uint8_t>&, const std::string&) override {
        return false;
    }
    std::expected<bool, std::string> saveText(const std::string&, const std::string&) override { return false; }
    std::expected<void, std::string> openExternal(const std::string&) override { return {}; }
};

class ClientValues : public sl::testing::DbTest {
protected:
    Workspace ws;
    Screen screen;
    ActionRegistry actions;
    Shell shell{ws, screen, actions};
    NoServices services;

    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(db);
        ClientsWiring wiring;
        wiring.lookup = [](std::string_view) { return std::optional<sl::store::ResolvedPlace>{}; };
        ws.setDatabase([this] { return db.get(); });
        registerClients(shell, wiring);
        ws.databaseOpened(true, {});
    }
    void act(const char* area, const char* name, std::multimap<std::string, std::string> fields = {}) {
        Form form(fields);
        sl::ui::PageEvents events;
        ActionContext cx(ws, services, events, form);
        (*actions.find(area, name))(cx);
    }
    // The refused field's name, or "" when the save went through.
    std::string save(const std::string& name, const std::string& date, const std::string& time) {
        act("client-form", "new");
        try {
            act("client-form", "save",
                {{"form", "create"}, {"name", name}, {"birth_date", date}, {"birth_time", time}, {"place", "Oslo"}});
        } catch (const FieldRefused& e) {
            return e.field;
        }
        return "";
    }
    std::size_t stored(const std::string& name) {
        auto r = db->query("SELECT 1 FROM clients WHERE name = $1", {name});
        return r ? r->size() : 0;
    }
};

}  // namespace

TEST_F(ClientValues, TamperedBirthValuesAreRefusedByField) {
    struct Case {
        const char* date;
        const char* time;
        const char* refused;  // "" = saved
    } cases[] = {
        {"1990-05-05", "10:00", ""},
        {"0001-01-01", "00:00", ""},        // first year the engine covers
        {"5399-12-31", "23:59", ""},        // last
        {"5400-01-01", "10:00", "birth_date"},
        {"99999-01-01", "10:00", "birth_date"},
        {"2026-02-30", "10:00", "birth_date"},
        {"infinity", "10:00", "birth_date"},
        {"1990-01-01 BC", "10:00", "birth_date"},
        {"1990-05-05", "25:00", "birth_time"},
        {"1990-05-05", "allballs", "birth_time"},
    };
    int i = 0;
    for (const auto& c : cases) {
        const std::string name = "Client " + std::to_string(i++);
        EXPECT_EQ(save(name, c.date, c.time), c.refused) << c.date << " " << c.time;
        EXPECT_EQ(stored(name), std::string(c.refused).empty() ? 1u : 0u) << c.date << " " << c.time;
    }
    // A refused save keeps the dialog's typed values.
    save("Kept", "2026-02-30", "10:00");
    ws.read([](const WorkspaceState& s) {
        const auto& f = s.slice<ClientDialogs>().create;
        EXPECT_EQ(f.values.name, "Kept");
        EXPECT_EQ(f.values.birthDate, "2026-02-30");
    });
}
