// The birthplace result list groups a population's digits in the computer's
// number format (the locale the environment names), not the interface
// language's: 2.138.551 under a German locale, 2,138,551 under an English one.
#include "clients/clients_feature.hpp"
#include "clients/client_form.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace sl::workspace {
namespace {

// Sets LC_ALL for one test and puts back what was there.
class LocaleEnvironment {
public:
    explicit LocaleEnvironment(const char* value) {
        if (const char* old = std::getenv("LC_ALL")) m_old = old;
        ::setenv("LC_ALL", value, 1);
    }
    ~LocaleEnvironment() {
        if (m_old) ::setenv("LC_ALL", m_old->c_str(), 1);
        else ::unsetenv("LC_ALL");
    }

private:
    std::optional<std::string> m_old;
};

std::string resultList() {
    PlaceSearch f;
    f.text = "Paris";
    f.listOpen = true;
    store::PlaceResult paris;
    paris.name = "Paris";
    paris.country = "France";
    paris.countryCode = "FR";
    paris.latitude = 48.85341;
    paris.longitude = 2.3488;
    paris.timezone = "Europe/Paris";
    paris.population = 2138551;
    f.results.push_back(paris);
    ui::Html h;
    renderPlaceField(h, f, ui::Texts("en", std::make_shared<ui::TextTable>()), "create", "cf-place-create", true);
    return h.take();
}

TEST(PlaceResults, PopulationInTheComputersNumberFormat) {
    struct Case {
        const char* locale;
        const char* sub;
    };
    for (const Case& c : {Case{"de_DE.UTF-8", "48.85, 2.35 · Europe/Paris · 2.138.551"},
                          Case{"en_US.UTF-8", "48.85, 2.35 · Europe/Paris · 2,138,551"},
                          Case{"C", "48.85, 2.35 · Europe/Paris · 2,138,551"}}) {
        LocaleEnvironment env(c.locale);
        const std::string html = resultList();
        EXPECT_NE(html.find(std::string("<span class=\"place-sub\">") + c.sub + "</span>"), std::string::npos)
            << c.locale << "\n" << html;
    }
}

}  // namespace
}  // namespace sl::workspace
