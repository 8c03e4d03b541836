#include "interchange/csv_import.hpp"

#include "atlas/atlas.hpp"
#include "engine/time.hpp"
#include "store/text_fold.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace sl::interchange {
namespace {

std::optional<int> number(std::string_view s) {
    s = store::trimView(s);
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

bool realDay(int y, int m, int d) {
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

std::string foldedHeader(std::string_view h) {
    std::string s = store::lowerCase(store::trimView(h));
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '_' && c != '-' && c != '.') out.push_back(c);
    return out;
}

}  // namespace

std::string_view csvFieldKey(CsvField f) {
    switch (f) {
        case CsvField::Name: return "name";
        case CsvField::FirstName: return "first-name";
        case CsvField::LastName: return "last-name";
        case CsvField::BirthDate: return "birth-date";
        case CsvField::BirthTime: return "birth-time";
        case CsvField::Place: return "birth-place";
        case CsvField::Email: return "email";
        case CsvField::Phone: return "phone";
        case CsvField::Tags: return "tags";
        case CsvField::Status: return "status";
        case CsvField::Referral: return "referral";
        case CsvField::None: break;
    }
    return "";
}

CsvTable parseCsv(std::string_view text) {
    CsvTable t;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // The separator the header line uses more (outside quotes).
    {
        int commas = 0, semis = 0;
        bool quoted = false;
        for (char c : text) {
            if (c == '"') quoted = !quoted;
            else if (!quoted && c == '\n') break;
            else if (!quoted && c == ',') ++commas;
            else if (!quoted && c == ';') ++semis;
        }
        t.separator = semis > commas ? ';' : ',';
    }
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, any = false;
    int line = 1, rowLine = 1;
    auto endRow = [&] {
        row.push_back(std::move(field));
        field.clear();
        const bool blank = row.size() == 1 && row[0].empty();
        if (!blank) {
            if (t.header.empty()) {
                t.header = std::move(row);
            } else {
                t.rows.push_back(std::move(row));
                t.rowLines.push_back(rowLine);
            }
        }
        row.clear();
        any = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!any) rowLine = line;
        any = true;
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field.push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                if (c == '\n') ++line;
                field.push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == t.separator) {
            row.push_back(std::move(field));
            field.clear();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            endRow();
            ++line;
        } else {
            field.push_back(c);
        }
    }
    if (any) endRow();
    return t;
}

CsvMapping guessMapping(const std::vector<std::string>& header) {
    static const std::vector<std::pair<CsvField, std::vector<std::string>>> kWords = {
        {CsvField::Name, {"name", "fullname", "client", "clientname", "ad", "adsoyad", "isim", "nom", "nombre", "nome"}},
        {CsvField::FirstName, {"firstname", "givenname", "forename", "vorname", "prénom", "prenom"}},
        {CsvField::LastName, {"lastname", "surname", "familyname", "nachname", "soyad", "apellido", "cognome"}},
        {CsvField::BirthDate, {"birthdate", "dateofbirth", "dob", "born", "birthday", "geburtsdatum", "doğumtarihi",
                               "datedenaissance", "fechadenacimiento", "datadinascita", "datadenascimento", "date"}},
        {CsvField::BirthTime, {"birthtime", "timeofbirth", "time", "geburtszeit", "doğumsaati", "heuredenaissance",
                               "horadenacimiento", "oradinascita", "horadenascimento"}},
        {CsvField::Place, {"birthplace", "placeofbirth", "place", "city", "geburtsort", "doğumyeri", "lieudenaissance",
                           "lugardenacimiento", "luogodinascita", "localdenascimento"}},
        {CsvField::Email, {"email", "mail", "emailaddress", "eposta"}},
        {CsvField::Phone, {"phone", "telephone", "mobile", "tel", "telefon", "téléphone", "telefono", "cell"}},
        {CsvField::Tags, {"tags", "tag", "labels", "etiketler", "schlagwörter"}},
        {CsvField::Status, {"status", "durum"}},
        {CsvField::Referral, {"referral", "referralsource", "source", "howtheyfoundyou", "kaynak", "empfehlung"}},
    };
    CsvMapping m;
    for (const auto& h : header) {
        const std::string f = foldedHeader(h);
        CsvField found = CsvField::None;
        for (const auto& [field, words] : kWords)
            if (std::find(words.begin(), words.end(), f) != words.end()) found = field;
        // A column is taken once: a second "name" stays unmapped.
        if (found != CsvField::None && std::find(m.columns.begin(), m.columns.end(), found) != m.columns.end())
            found = CsvField::None;
        m.columns.push_back(found);
    }
    return m;
}

std::string parseCsvDate(std::string_view text, DateOrder order) {
    text = store::trimView(text);
    if (text.empty()) return "";
    // Up to the first space or 'T' (a spreadsheet may add a time).
    text = text.substr(0, std::min(text.find(' '), text.find('T')));
    char sep = 0;
    for (char c : text)
        if (c == '-' || c == '.' || c == '/') {
            sep = c;
            break;
        }
    if (!sep) return "";
    std::vector<std::string_view> parts;
    for (std::size_t s = 0;;) {
        const std::size_t e = text.find(sep, s);
        parts.push_back(text.substr(s, e == std::string_view::npos ? e : e - s));
        if (e == std::string_view::npos) break;
        s = e + 1;
    }
    if (parts.size() != 3) return "";
    auto a = number(parts[0]), b = number(parts[1]), c = number(parts[2]);
    if (!a || !b || !c) return "";
    int y = 0, m = 0, d = 0;
    DateOrder o = order;
    if (o == DateOrder::Auto) {
        if (parts[0].size() == 4) o = DateOrder::YearMonthDay;
        else if (sep == '/' && *a <= 12 && *b > 12) o = DateOrder::MonthDayYear;
        else o = DateOrder::DayMonthYear;
    }
    switch (o) {
        case DateOrder::YearMonthDay: y = *a, m = *b, d = *c; break;
        case DateOrder::MonthDayYear: m = *a, d = *b, y = *c; break;
        default: d = *a, m = *b, y = *c; break;
    }
    if (y < 100 && (o == DateOrder::DayMonthYear || o == DateOrder::MonthDayYear) && parts[2].size() == 2) return "";
    if (!realDay(y, m, d)) return "";
    return fmt::format("{:04}-{:02}-{:02}", y, m, d);
}

ImportPlan planCsvImport(const CsvTable& table, const CsvMapping& mapping) {
    ImportPlan plan;
    plan.format = "csv";
    const atlas::Atlas& atlas = atlas::Atlas::builtIn();
    auto column = [&](CsvField f) -> int {
        for (std::size_t i = 0; i < mapping.columns.size(); ++i)
            if (mapping.columns[i] == f) return static_cast<int>(i);
        return -1;
    };
    const int cName = column(CsvField::Name), cFirst = column(CsvField::FirstName), cLast = column(CsvField::LastName);
    const int cDate = column(CsvField::BirthDate), cTime = column(CsvField::BirthTime), cPlace = column(CsvField::Place);
    if ((cName < 0 && cFirst < 0 && cLast < 0) || cDate < 0 || cPlace < 0) {
        plan.problems.push_back({1, "the columns for the name, the birth date and the birth place must be chosen"});
        return plan;
    }
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const auto& row = table.rows[r];
        const int line = table.rowLines[r];
        auto get = [&](int c) -> std::string {
            return c >= 0 && static_cast<std::size_t>(c) < row.size() ? std::string(store::trimView(row[c])) : "";
        };
        ImportClient c;
        c.line = line;
        c.name = get(cName);
        if (c.name.empty()) {
            const std::string first = get(cFirst), last = get(cLast);
            c.name = first.empty() ? last : last.empty() ? first : first + " " + last;
        }
        auto fail = [&](std::string reason) {
            plan.problems.push_back({line, (c.name.empty() ? std::string("row") : c.name) + ": " + reason});
        };
        if (c.name.empty()) {
            fail("no name");
            continue;
        }
        const std::string dateText = get(cDate);
        c.birthDate = parseCsvDate(dateText, mapping.dateOrder);
        if (c.birthDate.empty()) {
            fail(dateText.empty() ? "no birth date" : "the birth date \"" + dateText + "\" cannot be read");
            continue;
        }
        const std::string timeText = get(cTime);
        if (timeText.empty()) {
            c.birthTime = "12:00:00";
            c.notes.push_back("birth time unknown: 12:00 stored");
        } else {
            int h = -1, m = -1, s = 0;
            const int n = std::sscanf(timeText.c_str(), "%d:%d:%d", &h, &m, &s);
            if (n < 2 || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) {
                fail("the birth time \"" + timeText + "\" is not like 14:30");
                continue;
            }
            c.birthTime = fmt::format("{:02}:{:02}:{:02}", h, m, s);
        }
        c.birthPlace = get(cPlace);
        if (c.birthPlace.empty()) {
            fail("no birth place");
            continue;
        }
        const auto hits = atlas.searchWholeName(c.birthPlace, 1);
        if (hits.empty()) {
            fail("the place \"" + c.birthPlace + "\" is not in the atlas");
            continue;
        }
        const atlas::Place& p = hits[0];
        c.latitude = p.latitude;
        c.longitude = p.longitude;
        c.timezone = p.zone;
        c.country = atlas::countryName(p.countryCode);
        c.notes.push_back(fmt::format("place found in the atlas: {}{}, {}", p.name,
                                      p.region.empty() || atlas::foldForSearch(p.region) == atlas::foldForSearch(p.name) ? "" : ", " + p.region,
                                      c.country));
        c.email = get(column(CsvField::Email));
        c.phone = get(column(CsvField::Phone));
        c.referral = get(column(CsvField::Referral));
        const std::string status = store::lowerCase(get(column(CsvField::Status)));
        if (!status.empty() && status != "active" && status != "passive") {
            fail("the status \"" + status + "\" is neither active nor passive");
            continue;
        }
        c.status = status.empty() ? "active" : status;
        const std::string tags = get(column(CsvField::Tags));
        for (std::size_t s = 0; !tags.empty();) {
            const std::size_t e = tags.find_first_of(",;|", s);
            std::string tag(store::trimView(std::string_view(tags).substr(s, e == std::string::npos ? e : e - s)));
            if (!tag.empty()) c.tags.push_back(std::move(tag));
            if (e == std::string::npos) break;
            s = e + 1;
        }
        plan.clients.push_back(std::move(c));
    }
    return plan;
}

}  // namespace sl::interchange
