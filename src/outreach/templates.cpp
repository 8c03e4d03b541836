// The English template set and offers, word for word as the practice sends
// them. Line breaks inside the texts are real line breaks.
#include "outreach/templates.hpp"
#include "outreach/template_sets.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include <array>

namespace sl::outreach {

namespace {

constexpr std::array<EmailTemplate, kTemplateCount> kEnglishTemplates{{
    {R"~(🪐 Saturn Return Restructuring)~",
     R"~(Saturn Return approaching maturation period)~",
     R"~(Cosmic Restructuring: Your Saturn Return is Approaching, {name} 🪐)~",
     R"~(Dear {name},

I hope you are doing well. While reviewing your birth chart, I noticed that you are entering one of the most critical developmental and karmic milestones of your life: your Saturn Return. Saturn triggers themes of responsibility, maturity, and building new structural foundations.

To plan the steps you'll take during this phase and make the most of this cosmic transition, I would love to explore your updated chart.

[OFFER]

Best regards,
[SIGN])~"},
    {R"~(✨ Jupiter Expansion Return)~",
     R"~(Every 12 years Jupiter return and cosmic luck)~",
     R"~(A 12-Year Window of Opportunity: Your Jupiter Return, {name} ✨)~",
     R"~(Dear {name},

While tracking the major celestial movements on your chart, I found wonderful news! Jupiter, the planet of expansion, luck, and abundance, is returning to its exact natal position on your birth chart after 12 years. This Jupiter Return launches a brand new cycle of personal growth, cosmic opportunities, and success.

Let's discuss how to best navigate and capture these golden opportunities over the next 12 months.

[OFFER]

Best regards,
[SIGN])~"},
    {R"~(⚡ Uranus Opposition Liberation)~",
     R"~(Radical waking up and transformation cycle)~",
     R"~(Cosmic Awakening: Uranus Opposition and Your Critical Choices, {name} ⚡)~",
     R"~(Dear {name},

Uranus, the planetary instigator of revolutions, is positioning itself in a critical opposition to your natal placement. Known as the Uranus Opposition, this cycle brings intense desires for liberation from old patterns, sudden awakenings in career or relationships, and bold transitions.

Let's examine how to navigate these winds of change with absolute clarity and ease.

[OFFER]

Best regards,
[SIGN])~"},
    {R"~(☀️ Solar Return Yearly Forecast)~",
     R"~(Personal new year solar return analysis)~",
     R"~(Your Personal New Year & 12-Month Cosmic Roadmap, {name} ☀️)~",
     R"~(Dear {name},

As the Sun returns to the exact coordinates of your birth, I sincerely wish you a wonderful personal new year! This cosmic transition activates your Solar Return chart, mapping out the central themes and focuses of your life for the next 12 months.

Let's conduct a yearly predictive analysis to uncover what lies ahead in your career, relationships, and health.

[OFFER]

Best regards,
[SIGN])~"},
    {R"~(🌙 Progressed Moon Shift)~",
     R"~(2.5 years progression of secondary lunar phases)~",
     R"~(Soul Evolution: Your Progressed Moon Phase Shift and Emotional World, {name} 🌙)~",
     R"~(Dear {name},

While calculating your secondary progressions, I noticed that your Progressed Moon has stepped into a brand new house and zodiac sign. This transition, lasting roughly 2.5 years, triggers a deep shift in your emotional needs, psychological priorities, and inner world.

I would love to guide you through this new lunar cycle and decode the underlying reasons behind your changing desires.

[OFFER]

Best regards,
[SIGN])~"},
    {R"~(🔥 Mars Return Action Wave)~",
     R"~(Re-activating vitality and willpower cycle)~",
     R"~(Power of Action: Your Mars Return and Empowering Goals, {name} 🔥)~",
     R"~(Dear {name},

Mars, the energetic celestial body representing our willpower, drive, and action, is returning to its exact coordinates in your birth chart. This Mars Return ignites a new 2-year cycle of vitality, passion, and ambition.

Let's map out how to successfully direct this high-octane energy towards launching new ventures, conquering obstacles, and establishing your career leadership.

[OFFER]

Best regards,
[SIGN])~"},
    {R"~(🧭 Nodal Return Soul Purpose)~",
     R"~(Karmic direction and spiritual purpose alignment)~",
     R"~(Karmic Alignment: Your Nodal Return and Soul's Purpose, {name} 🧭)~",
     R"~(Dear {name},

The lunar nodes on your birth chart are aligning back to their exact natal positions, triggering a major awakening along your evolutionary path. This rare Nodal Return is designed to nudge you out of your comfort zone and realign you with your ultimate life direction and soul's calling.

Let's update your chart to decode these destiny-defining decisions and opportunities.

[OFFER]

Best regards,
[SIGN])~"},
    {R"~(✍️ Mercury Retrograde Reflection)~",
     R"~(Mercury retrograde past review and re-connection)~",
     R"~(Healing the Past on the Threshold of Mercury Retrograde, {name} ✍️)~",
     R"~(Dear {name},

The upcoming Mercury Retrograde invites us to slow down our mental pace and reflect on the past. This cycle offers a perfect cosmic window to close unresolved chapters, release emotional blocks, and engage in cognitive rejuvenation.

I would love to reconnect, check in on the planetary transits we discussed, and leverage this retrograde as a powerful healing threshold.

[OFFER]

Best regards,
[SIGN])~"},
    {R"~(💎 Venus-Jupiter Auspicious Portal)~",
     R"~(Financial and romantic houses activation)~",
     R"~(Abundance & Harmony Portal: Venus & Jupiter Transit, {name} 💎)~",
     R"~(Dear {name},

I am seeing highly auspicious movements in your chart's houses of physical and spiritual abundance, relationships, and earnings. As Venus (harmony) and Jupiter (expansion) illuminate your wealth and fortune sectors, they open a rare celestial gateway for key investments, relationships, and bold choices.

Let's connect to optimize how to manifest this beneficial cosmic current into your reality.

[OFFER]

Best regards,
[SIGN])~"},
    {R"~(🗺️ Eclipses & Shifts Cosmic Check-in)~",
     R"~(Check-in to re-assess current planetary transits)~",
     R"~(The Heavens are Shifting: Your Personalized Cosmic Check-in, {name} 🗺️)~",
     R"~(Dear {name},

Since our last reading, the cosmic skies have shifted significantly, triggering new planetary transits across your natal houses. I would love to host a personalized celestial check-in session to update your active transits, review the pathways we outlined, and plan for the kismet adjustments the upcoming eclipses will bring into your life.

[OFFER]

Best regards,
[SIGN])~"},
    {R"~(🎂 Birthday Solar Return Invitation)~",
     R"~(Birthday outreach — new personal year & profection)~",
     R"~(Happy Solar Return, {name} — Your New Year Ahead 🎂)~",
     R"~(Dear {name},

A very happy birthday to you! As the Sun returns to its exact place in your birth chart, you begin a brand-new personal year — and with it a fresh annual profection, activating a new house and a new Lord of the Year. This is the most natural moment to look at the twelve months ahead: where the focus shifts, which area of life lights up, and how to make the most of it.

I would love to cast your Solar Return chart and walk you through the year to come.

[OFFER]

Warm wishes,
[SIGN])~"},
    {R"~(📦 Session Package Invitation)~",
     R"~(Offer a prepaid 3/5/yearly session bundle)~",
     R"~(Continue Your Journey, {name} — A Session Package Made for You 📦)~",
     R"~(Dear {name},

The most meaningful astrological work unfolds over time — one reading opens the door, but it's the follow-through across a year's transits that truly changes things. With that in mind, I'd love to offer you a prepaid session package: a set of consultations (a 3-pack, 5-pack or a full year) reserved for you at a friendlier rate, so we can track your chart's unfolding without starting from scratch each time.

Each session draws from the package automatically, and I'll always flag your next astrologically-ideal window to meet.

[OFFER]

Warmly,
[SIGN])~"},
    {R"~(📅 Appointment Reminder)~",
     R"~(Confirm & remind an upcoming booked session)~",
     R"~(Looking Forward to Our Session, {name} 📅)~",
     R"~(Dear {name},

This is a warm reminder of our upcoming session together. I'm looking forward to it and have set aside the time to focus fully on your chart. Before we meet, feel free to jot down anything that's been on your mind — questions, decisions, or themes you'd like the stars' perspective on.

If you need to adjust the timing, just let me know and we'll find a slot that suits you.

[OFFER]

See you soon,
[SIGN])~"},
    {R"~(🧾 Receipt & Thank-You Note)~",
     R"~(Cover note to accompany a receipt/invoice PDF)~",
     R"~(Thank You, {name} — Your Receipt Is Attached 🧾)~",
     R"~(Dear {name},

Thank you for our session — it was a genuine pleasure to read your chart with you. Please find your receipt attached for your records.

If any questions surfaced afterwards, or you'd like to revisit something we touched on, don't hesitate to reach out. The sky keeps moving, and I'm always glad to pick up the thread.

[OFFER]

With gratitude,
[SIGN])~"},
}};

constexpr std::array<EmailOffer, kLanguageOfferCount> kEnglishOffers{{
    {R"~(COSMIC30 Coupon (30% Off))~",
     R"~(Injects return code COSMIC30 for 30% discount)~",
     R"~(Also, as a return client, you can use the code **COSMIC30** to receive a 30% discount on this re-engagement session.)~"},
    {R"~(Free Mini Transit Report Add-on)~",
     R"~(Injects complimentary 15-min transit overview)~",
     R"~(For this session, I will include a complimentary 15-minute transit report summarizing your planetary returns for the next year.)~"},
    {R"~(Priority Weekly Booking Slot)~",
     R"~(Offers priority booking slot options)~",
     R"~(I have reserved priority booking slots for returning clients this week, allowing you to secure a consult immediately without the standard waiting list.)~"},
    {R"~(Complimentary Solar Return Add-on)~",
     R"~(Injects free mini Solar Return theme analysis)~",
     R"~(Alongside our consultation, I will include a complimentary mini Solar Return overview detailing your yearly solar theme.)~"},
    {R"~(No Offer / Pure Curiosity Hook)~",
     R"~(Leaves pure curiosity hook without pricing details)~",
     R"~(I look forward to discussing how these active transits are moving through your houses during our check-in.)~"},
    {R"~(📦 Session Package Bundle (3 / 5 / Yearly))~",
     R"~(Propose a prepaid multi-session bundle at a better rate)~",
     R"~(If you'd like to continue our work, I offer prepaid session packages — a 3-pack, 5-pack or a full-year bundle — at a more favourable rate than single sittings, with each session drawn down automatically.)~"},
    {R"~(📈 Complimentary Year-Ahead Forecast)~",
     R"~(Add a graphic year-ahead transit forecast (TimeMap))~",
     R"~(For this session, I'll prepare a complimentary year-ahead forecast — a graphic map of your major transits over the coming year, so you can see your key windows at a glance.)~"},
    {R"~(🏛️ Advanced Traditional Reading Add-on)~",
     R"~(Profection + Zodiacal Releasing + fixed stars deep dive)~",
     R"~(I can also include an advanced traditional reading — your annual profection and Lord of the Year, your current Zodiacal Releasing chapter, and any fixed-star contacts — for a deeper, time-tested layer to the consultation.)~"},
}};

struct Fallback {
    std::string_view lang;
    std::string_view signature;
};
constexpr std::array<Fallback, 13> kFallbacks{{
    {"en", "[Your Name]"},     {"tr", "[Adınız]"},   {"de", "[Ihr Name]"},
    {"es", "[Su Nombre]"},     {"fr", "[Votre Nom]"},          {"pt", "[Seu Nome]"},
    {"ru", "[Ваше имя]"},
    {"th", "[ชื่อของคุณ]"},
    {"zh", "[您的姓名]"},
    {"hi", "[आपका नाम]"},
    {"ja", "[あなたの名前]"},
    {"it", "[Il Tuo Nome]"},   {"id", "[Nama Anda]"},
}};

constexpr std::array<ChartOfferKeys, kChartOfferCount> kChartOffers{{
    {"solarReturnBtn", "solarReturnTitle"},
    {"lunarReturnBtn", "lunarReturnTitle"},
    {"progressedBtn", "progressedTitle"},
    {"solarArcBtn", "solarArcTitle"},
    {"synastryBtn", "synastryTitle"},
    {"compositeBtn", "compositeTitle"},
}};

}  // namespace

namespace {

// A language's set, parsed from its compiled-in JSON; the texts live as long
// as the program (string views into these strings).
struct LanguageSet {
    std::vector<std::string> storage;
    std::vector<EmailTemplate> templates;
    std::vector<EmailOffer> offers;
};

const std::map<std::string, LanguageSet, std::less<>>& languageSets() {
    static const auto sets = [] {
        std::map<std::string, LanguageSet, std::less<>> out;
        for (const auto& e : embeddedTemplateSets()) {
            const auto j = nlohmann::json::parse(e.json);  // checked when it was compiled in
            LanguageSet& set = out[std::string(e.code)];
            // Views stay valid: the storage never reallocates.
            set.storage.reserve(j.at("templates").size() * 4 + j.at("offers").size() * 3);
            auto keep = [&](const nlohmann::json& v) -> std::string_view {
                set.storage.push_back(v.get<std::string>());
                return set.storage.back();
            };
            for (const auto& t : j.at("templates"))
                set.templates.push_back({keep(t.at("name")), keep(t.at("desc")), keep(t.at("subject")), keep(t.at("body"))});
            for (const auto& o : j.at("offers")) set.offers.push_back({keep(o.at("title")), keep(o.at("desc")), keep(o.at("text"))});
        }
        return out;
    }();
    return sets;
}

}  // namespace

// Each language's own set; a language without one uses the English set.
std::span<const EmailTemplate> emailTemplates(std::string_view lang) {
    const auto& sets = languageSets();
    if (auto it = sets.find(lang); it != sets.end()) return it->second.templates;
    return kEnglishTemplates;
}
std::span<const EmailOffer> emailOffers(std::string_view lang) {
    const auto& sets = languageSets();
    if (auto it = sets.find(lang); it != sets.end()) return it->second.offers;
    return kEnglishOffers;
}

std::string_view signatureFallback(std::string_view lang) {
    for (const auto& f : kFallbacks)
        if (f.lang == lang) return f.signature;
    return kFallbacks[0].signature;
}

std::span<const ChartOfferKeys> chartOfferKeys() { return kChartOffers; }

}  // namespace sl::outreach
