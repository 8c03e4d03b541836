// Booking from the calendar: a tampered time, fee or currency is refused
// before anything is written, naming its field; empty fields keep their
// defaults. (No database: the refusal comes first.)
#include "calendar/calendar_feature.hpp"
#include "workspace/field_checks.hpp"
#include "workspace/shell.hpp"

#include <gtest/gtest.h>

#include <memory>

using namespace sl::workspace;

namespace {

struct NoServices : sl::ui::NativeServices {
    std::expected<bool, std::string> savePdf(const std::vector<std::uint8_t>&, const std::string&) override {
        return false;
    }
    std::expected<bool, std::string> saveText(const std::string&, const std::string&) override { return false; }
    std::expected<void, std::string> openExternal(const std::string&) override { return {}; }
};

class BookingForm : public ::testing::Test {
protected:
    Workspace ws;
    Screen screen;
    ActionRegistry actions;
    Shell shell{ws, screen, actions};
    NoServices services;

    void SetUp() override { sl::calendar::registerCalendar(shell, {}); }

    void act(const char* name, std::multimap<std::string, std::string> fields) {
        Form form(fields);
        sl::ui::PageEvents events;
        ActionContext cx(ws, services, events, form);
        (*actions.find("calendar", name))(cx);
    }
    std::string refused(std::multimap<std::string, std::string> fields) {
        act("day", {{"date", "2026-12-15"}});
        try {
            act("book", fields);
        } catch (const FieldRefused& e) {
            return e.field;
        }
        return "";
    }
};

}  // namespace

TEST_F(BookingForm, TamperedValuesAreRefusedByField) {
    struct Case {
        const char* field;
        const char* value;
        const char* refused;
    } cases[] = {
        {"time", "15:30", ""},      {"time", "", ""},          {"time", "25:00", "time"},  {"time", "9", "time"},
        {"fee", "2147483647", ""},  {"fee", "", ""},           {"fee", "2147483648", "fee"}, {"fee", "12.5", "fee"},
        {"currency", "€", ""},      {"currency", "", ""},      {"currency", "XYZ", "currency"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refused({{c.field, c.value}}), c.refused) << c.field << "=" << c.value;
        act("field", {{"time", ""}, {"fee", ""}, {"currency", ""}});  // the next case starts clean
    }
}
