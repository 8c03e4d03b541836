// The card's timeline for each state of a booking: booked ahead, due today
// ("Mark as held"), passed without an answer ("Did this session take
// place?"), missed; receipts and editing only for logged sessions.
#include <gtest/gtest.h>

#include <memory>

#include "billing/billing_feature.hpp"
#include "i18n/texts.hpp"
#include "workspace/workspace_data.hpp"

namespace sl::billing {
namespace {

std::size_t count(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// The <li> of one session.
std::string entryOf(const std::string& html, const std::string& id) {
    const auto at = html.find("data-session=\"" + id + "\"");
    if (at == std::string::npos) return {};
    return html.substr(at, html.find("</li>", at) - at);
}

TEST(TimelineView, EachBookingStateShowsItsOwnActions) {
    workspace::WorkspaceState s;
    s.texts = i18n::textsFor("en");
    s.clock.fix(1765800000000);  // 2025-12-15, 12:00 UTC
    const store::CalendarDate today = s.clock.localToday();
    auto shifted = [&](int days) { return store::CalendarDate::fromDaysSinceEpoch(today.daysSinceEpoch() + days); };
    const auto cols = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"id", "client_id", "session_date", "topic", "fee", "currency", "appt_status"});
    auto row = [&](std::string id, store::CalendarDate d, const char* status) {
        return store::Row(cols, {store::Value(id), store::Value("c1"), store::Value(d), store::Value("Reading " + id),
                                 store::Value(std::int64_t{100}), store::Value("$"),
                                 *status ? store::Value(status) : store::Value(nullptr)});
    };
    auto& card = s.slice<workspace::SelectedClient>();
    card.client = store::Row(std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"id", "name"}),
                             {store::Value("c1"), store::Value("Jane")});
    card.sessions = {row("ahead", shifted(1), "scheduled"), row("due", today, "confirmed"),
                     row("passed", shifted(-1), "scheduled"), row("missed", shifted(-2), "no_show"),
                     row("logged", shifted(-3), "")};

    ui::Html h;
    renderSessionTimeline(h, s, s.texts);
    const std::string html = h.take();
    struct Case {
        const char* id;
        bool held, question, receipt, edit;
        const char* badge;
    };
    const Case cases[] = {
        {"ahead", false, false, false, false, "badge-booked"},
        {"due", true, false, false, false, "badge-fee"},
        {"passed", true, true, false, false, "badge-fee"},
        {"missed", false, false, false, false, "badge-noshow"},
        {"logged", false, false, true, true, "badge-fee"},
    };
    for (const auto& c : cases) {
        const std::string e = entryOf(html, c.id);
        ASSERT_FALSE(e.empty()) << c.id;
        EXPECT_EQ(e.find("/act/journal/held") != std::string::npos, c.held) << c.id;
        EXPECT_EQ(e.find("Did this session take place?") != std::string::npos, c.question) << c.id;
        EXPECT_EQ(e.find("/act/receipts/issue") != std::string::npos, c.receipt) << c.id;
        EXPECT_EQ(e.find("/act/journal/edit") != std::string::npos, c.edit) << c.id;
        EXPECT_NE(e.find(c.badge), std::string::npos) << c.id;
    }
    EXPECT_EQ(count(html, "Mark as held"), 1u);
    EXPECT_EQ(count(html, "/act/appointments/no-show"), 1u);  // the passed booking's "No-show"

    // The logged session open for editing: its editor in place of the entry.
    s.slice<JournalState>().edit = editFormFrom(sessionFromRow(card.sessions.back()));
    ui::Html again;
    renderSessionTimeline(again, s, s.texts);
    const std::string edited = entryOf(again.take(), "logged");
    EXPECT_NE(edited.find("/act/journal/edit-save"), std::string::npos);
    EXPECT_NE(edited.find("value=\"Reading logged\""), std::string::npos);
    EXPECT_EQ(edited.find("/act/receipts/issue"), std::string::npos);
}

// A long note shows its first kNotePreviewBytes (cut at a character's start)
// with "Show all"; a note up to that length, or one asked for whole, shows
// whole.
TEST(TimelineView, ALongNoteShowsAPreviewUntilShownWhole) {
    workspace::WorkspaceState s;
    s.texts = i18n::textsFor("en");
    s.clock.fix(1765800000000);
    const auto cols = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"id", "client_id", "session_date", "topic", "notes", "fee", "currency"});
    // "é" (two bytes) straddles the preview's end in the long note.
    const std::string exact(kNotePreviewBytes, 'a');
    const std::string longNote = std::string(kNotePreviewBytes - 1, 'b') + "\xC3\xA9" + std::string(100000, 'c');
    auto row = [&](std::string id, const std::string& notes) {
        return store::Row(cols, {store::Value(id), store::Value("c1"), store::Value(store::CalendarDate{2025, 12, 1}),
                                 store::Value("Topic"), store::Value(notes), store::Value(std::int64_t{100}),
                                 store::Value("$")});
    };
    auto& card = s.slice<workspace::SelectedClient>();
    card.client = store::Row(std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"id", "name"}),
                             {store::Value("c1"), store::Value("Jane")});
    card.sessions = {row("exact", exact), row("long", longNote)};
    auto draw = [&] {
        ui::Html h;
        renderSessionTimeline(h, s, s.texts);
        return h.take();
    };
    std::string html = draw();
    EXPECT_NE(entryOf(html, "exact").find(exact + "</p>"), std::string::npos);
    EXPECT_EQ(entryOf(html, "exact").find("Show all"), std::string::npos);
    const std::string preview = entryOf(html, "long");
    EXPECT_NE(preview.find(std::string(kNotePreviewBytes - 1, 'b') + " …</p>"), std::string::npos)
        << "cut before the character that would not fit whole";
    EXPECT_EQ(preview.find("cccc"), std::string::npos) << "nothing past the preview";
    EXPECT_LT(html.size(), 3 * kNotePreviewBytes + 20000) << "the card does not grow with the note";
    EXPECT_NE(preview.find("/act/journal/show-all"), std::string::npos);
    EXPECT_NE(preview.find("Show all"), std::string::npos);

    s.slice<JournalState>().notesShownWhole.insert("long");
    html = draw();
    EXPECT_NE(entryOf(html, "long").find(std::string(100000, 'c') + "</p>"), std::string::npos);
    EXPECT_EQ(entryOf(html, "long").find("Show all"), std::string::npos);
}

}  // namespace
}  // namespace sl::billing
