#include "clients/client_card.hpp"

namespace sl::workspace {

std::string birthDataLine(const Client& client, std::string_view longBirthDate) {
    std::string line = client.name;
    line += " - ";
    line += longBirthDate;
    line += ", ";
    line += client.birthTime;
    line += ", ";
    line += client.birthPlace;
    return line;
}

std::string birthDataLine(const store::Row& client, std::string_view longBirthDate) {
    return birthDataLine(clientFromRow(client), longBirthDate);
}

const std::array<ChartMenuEntry, 13>& chartMenuEntries() {
    static const std::array<ChartMenuEntry, 13> entries{{
        {"drawChart", "drawChart", "natal"},
        {"transitChartBtn", "transitChartTitle", "transit"},
        {"solarReturnBtn", "solarReturnTitle", "solar-return"},
        {"lunarReturnBtn", "lunarReturnTitle", "lunar-return"},
        {"progressedBtn", "progressedTitle", "progressed"},
        {"solarArcBtn", "solarArcTitle", "solar-arc"},
        {"synastryBtn", "synastryTitle", "partner:synastry"},
        {"compositeBtn", "compositeTitle", "partner:composite"},
        {"timeMapBtn", "timeMapTitle", "timemap"},
        {"draconicBtn", "draconicTitle", "draconic"},
        {"heliocentricBtn", "heliocentricTitle", "heliocentric"},
        {"harmonicBtn", "harmonicTitle", "harmonic"},
        {"relocationBtn", "relocationTitle", "relocation"},
    }};
    return entries;
}

}  // namespace sl::workspace
