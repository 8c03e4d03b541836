// Checks the language tables and compiles them into a C++ source.
//
//   sl_i18n_check <output.cpp> <dir>/en.json [<dir>/<code>.json ...]
//
// Fails (exit 1, one line per fault on standard error) when a table is not an
// object of texts, lacks a key of the English table or has one English does
// not know, or drops a {placeholder} of the English text.
//
// Counted texts ("{n, plural, one {# day} other {# days}}"): a count that
// English writes as a plural argument must be one in every language, and each
// plural argument must offer exactly the categories ICU's PluralRules know
// for that language (Russian one/few/many/other, Japanese other only; exact
// "=N" branches may come in addition). Each counted text is then formatted for
// a row of counts both by the interface's reader and by ICU's MessageFormat,
// and the two must agree word for word. The output is
// rewritten only when its content changes, so an unchanged table rebuilds
// nothing.
#include "ui/plural_message.hpp"

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/msgfmt.h>
#include <unicode/plurrule.h>
#include <unicode/strenum.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Table = std::map<std::string, std::string>;

namespace {

const std::set<std::string> kCodes{"en", "tr", "de", "es", "fr", "pt", "ru", "th", "zh", "hi", "ja", "it", "id"};

// The locale of each table (as src/i18n/languages.cpp, which this tool is
// built before): plural rules differ between "pt-BR" and "pt-PT".
const std::map<std::string, std::string> kLocales{
    {"en", "en-US"}, {"tr", "tr-TR"}, {"de", "de-DE"}, {"es", "es-ES"}, {"fr", "fr-FR"},
    {"pt", "pt-BR"}, {"ru", "ru-RU"}, {"th", "th-TH"}, {"zh", "zh-CN"}, {"hi", "hi-IN"},
    {"ja", "ja-JP"}, {"it", "it-IT"}, {"id", "id-ID"}};

int g_faults = 0;

void fault(const std::string& file, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", file.c_str(), what.c_str());
    ++g_faults;
}

bool readTable(const fs::path& file, Table& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        fault(file.string(), "cannot be read");
        return false;
    }
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(in);
    } catch (const std::exception& e) {
        fault(file.string(), std::string("is not valid JSON: ") + e.what());
        return false;
    }
    if (!j.is_object()) {
        fault(file.string(), "is not a JSON object of key -> text");
        return false;
    }
    for (auto& [key, value] : j.items()) {
        if (!value.is_string()) {
            fault(file.string(), "key \"" + key + "\" is not a text");
            continue;
        }
        out.emplace(key, value.get<std::string>());
    }
    return true;
}

std::string utf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

const icu::PluralRules& rulesOf(const std::string& code) {
    static std::map<std::string, std::unique_ptr<icu::PluralRules>> cache;
    auto& r = cache[code];
    if (!r) {
        UErrorCode status = U_ZERO_ERROR;
        r.reset(icu::PluralRules::forLocale(icu::Locale::forLanguageTag(kLocales.at(code), status), status));
        if (U_FAILURE(status)) {
            std::fprintf(stderr, "sl_i18n_check: ICU has no plural rules for %s\n", code.c_str());
            std::exit(1);
        }
    }
    return *r;
}

std::set<std::string> categoriesOf(const std::string& code) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::StringEnumeration> e(rulesOf(code).getKeywords(status));
    std::set<std::string> out;
    while (U_SUCCESS(status)) {
        const icu::UnicodeString* k = e->snext(status);
        if (!k) break;
        out.insert(utf8(*k));
    }
    return out;
}

std::string g_code;  // the language the reader below is asked about
std::string_view icuCategory(std::string_view, double n) {
    static std::set<std::string> names;
    return *names.insert(utf8(rulesOf(g_code).select(n))).first;
}

std::string joined(const std::set<std::string>& s) {
    std::string out;
    for (const auto& x : s) out += (out.empty() ? "" : " ") + x;
    return out;
}

// Faults of a counted text: its shape against English's and the language's
// categories, and its formatting against ICU's for a row of counts.
void checkCounted(const std::string& file, const std::string& code, const std::string& key, const std::string& text,
                  const std::string& englishText) {
    const int faultsBefore = g_faults;
    auto shape = sl::ui::parseMessageShape(text);
    if (!shape) {
        fault(file, "key \"" + key + "\" cannot be read: " + shape.error());
        return;
    }
    auto english = sl::ui::parseMessageShape(englishText);
    std::set<std::string> plural;
    for (const auto& p : shape->plurals) plural.insert(p.name);
    if (english)
        for (const auto& p : english->plurals)
            if (!plural.contains(p.name))
                fault(file, "key \"" + key + "\" must count {" + p.name + "} with plural forms, as English does");
    const std::set<std::string> want = categoriesOf(code);
    for (const auto& p : shape->plurals) {
        const std::set<std::string> have(p.keywords.begin(), p.keywords.end());
        if (have.size() != p.keywords.size())
            fault(file, "key \"" + key + "\" repeats a category of {" + p.name + "}");
        if (have != want)
            fault(file, "key \"" + key + "\" counts {" + p.name + "} with the forms [" + joined(have) +
                            "]; this language has [" + joined(want) + "]");
    }
    if (g_faults > faultsBefore) return;

    // Word for word against ICU. Counts below 1000, where ICU's number format
    // writes the same digits as the program does.
    std::set<std::string> names(shape->simple.begin(), shape->simple.end());
    for (const auto& p : shape->plurals) names.insert(p.name);
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    icu::MessageFormat icuFormat(icu::UnicodeString::fromUTF8(text), icu::Locale::forLanguageTag(kLocales.at(code), status),
                                 where, status);
    if (U_FAILURE(status)) {
        fault(file, "key \"" + key + "\" is no ICU MessageFormat text (" + u_errorName(status) + " at offset " +
                        std::to_string(where.offset) + ")");
        return;
    }
    g_code = code;
    for (int n : {0, 1, 2, 3, 4, 5, 11, 12, 21, 22, 25, 101, 111, 999}) {
        std::vector<icu::UnicodeString> argNames;
        std::vector<icu::Formattable> args;
        sl::ui::MessageValues values;
        for (const auto& name : names) {
            argNames.push_back(icu::UnicodeString::fromUTF8(name));
            if (plural.contains(name)) {
                args.emplace_back(static_cast<int32_t>(n));
                values.emplace_back(name, std::to_string(n));
            } else {
                args.emplace_back(icu::UnicodeString::fromUTF8("<" + name + ">"));
                values.emplace_back(name, "<" + name + ">");
            }
        }
        icu::UnicodeString out;
        status = U_ZERO_ERROR;
        icuFormat.format(argNames.data(), args.data(), static_cast<int32_t>(args.size()), out, status);
        const std::string ours = sl::ui::formatMessage(text, values, {}, code, icuCategory);
        if (U_FAILURE(status) || utf8(out) != ours) {
            fault(file, "key \"" + key + "\" for " + std::to_string(n) + " reads \"" + ours + "\" but ICU writes \"" +
                            utf8(out) + "\"");
            return;
        }
    }
}

std::multiset<std::string> placeholders(const std::string& text) {
    static const std::regex re(R"(\{[A-Za-z0-9_]+\})");
    std::multiset<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        out.insert(it->str());
    return out;
}

// Every byte outside printable ASCII, and the characters that mean something
// in a C++ string literal, as a three-digit octal escape (which, unlike \x,
// cannot swallow the digits that follow).
std::string cLiteral(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\' || c == '?') {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: sl_i18n_check <output.cpp> <en.json> [<code>.json ...]\n");
        return 2;
    }
    fs::path output = argv[1];
    std::map<std::string, std::pair<fs::path, Table>> tables;  // by code
    for (int i = 2; i < argc; ++i) {
        fs::path file = argv[i];
        std::string code = file.stem().string();
        if (!kCodes.contains(code)) {
            fault(file.string(), "is not named after one of the thirteen language codes");
            continue;
        }
        Table t;
        if (readTable(file, t)) tables[code] = {file, std::move(t)};
    }
    auto en = tables.find("en");
    if (en == tables.end()) {
        std::fprintf(stderr, "sl_i18n_check: the English table en.json is required\n");
        return 1;
    }
    const Table& english = en->second.second;
    for (const auto& [code, entry] : tables) {
        const auto& [file, table] = entry;
        for (const auto& [key, text] : english) {
            auto it = table.find(key);
            if (it == table.end()) {
                fault(file.string(), "missing key \"" + key + "\"");
                continue;
            }
            auto want = placeholders(text);
            auto have = placeholders(it->second);
            const bool counted = sl::ui::hasPluralArgument(text) || sl::ui::hasPluralArgument(it->second);
            if (counted) {
                // A counted text names its arguments as {n} or {n, plural, …}.
                want.clear();
                have.clear();
                if (auto e = sl::ui::parseMessageShape(text)) {
                    for (const auto& n : e->simple) want.insert("{" + n + "}");
                    for (const auto& p : e->plurals) want.insert("{" + p.name + "}");
                }
                if (auto t = sl::ui::parseMessageShape(it->second)) {
                    for (const auto& n : t->simple) have.insert("{" + n + "}");
                    for (const auto& p : t->plurals) have.insert("{" + p.name + "}");
                }
                checkCounted(file.string(), code, key, it->second, text);
            }
            for (const auto& p : want)
                if (!have.contains(p)) fault(file.string(), "key \"" + key + "\" lacks the placeholder " + p);
        }
        for (const auto& [key, text] : table)
            if (!english.contains(key)) fault(file.string(), "key \"" + key + "\" is not in the English table");
    }
    if (g_faults > 0) {
        std::fprintf(stderr, "sl_i18n_check: %d fault(s) in the language tables\n", g_faults);
        return 1;
    }

    std::ostringstream src;
    src << "// Generated by tools/i18n_check from data/i18n/*.json. Do not edit.\n"
           "#include \"i18n/generated_tables.hpp\"\n\n"
           "namespace sl::i18n::generated {\n\nnamespace {\n\n";
    for (const auto& [code, entry] : tables) {
        src << "constexpr Entry k_" << code << "[] = {\n";
        for (const auto& [key, text] : entry.second) src << "    {" << cLiteral(key) << ", " << cLiteral(text) << "},\n";
        src << "};\n\n";
    }
    src << "}  // namespace\n\nconst Table kTables[] = {\n";
    for (const auto& [code, entry] : tables)
        src << "    {\"" << code << "\", k_" << code << ", " << entry.second.size() << "},\n";
    src << "};\nconst std::size_t kTableCount = " << tables.size() << ";\n\n}  // namespace sl::i18n::generated\n";

    std::string text = src.str();
    {
        std::ifstream old(output, std::ios::binary);
        std::stringstream buf;
        buf << old.rdbuf();
        if (old && buf.str() == text) return 0;
    }
    fs::create_directories(output.parent_path());
    fs::path tmp = output;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::fprintf(stderr, "sl_i18n_check: cannot write %s\n", tmp.c_str());
            return 1;
        }
    }
    fs::rename(tmp, output);
    return 0;
}
