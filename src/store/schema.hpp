#pragma once
// The practice schema: the statements run in order on every start. Each one
// is idempotent, so a new database gets the full schema and an older one gains
// the columns it lacks, with its data untouched (new columns are NULL, or their
// default, in existing rows).
#include <span>
#include <string_view>

namespace sl::store {

std::span<const std::string_view> schemaStatements();

}  // namespace sl::store
