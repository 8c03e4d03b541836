#pragma once
// Client rows as the query service returns them, built in memory for tests
// of the logic over rows (every column of `clients` present, NULL unless set).
#include "store/value.hpp"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sl::testing {

inline sl::store::Row clientRow(std::initializer_list<std::pair<std::string, sl::store::Value>> fields) {
    static const auto columns = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{
        "id", "name", "birth_date", "birth_time", "birth_place", "email", "phone", "referral_source", "status",
        "created_at", "latitude", "longitude", "timezone", "country", "tags"});
    std::vector<sl::store::Value> values(columns->size());
    sl::store::Row row(columns, values);
    row.set("status", "active");
    row.set("birth_time", "12:00:00");
    for (const auto& [k, v] : fields) row.set(k, v);
    return row;
}

}  // namespace sl::testing
