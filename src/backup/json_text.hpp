#pragma once
// JSON text pieces written the way the interface's JavaScript world writes
// them (JSON.stringify), so that a backup made here reads like one made by
// any other copy of the program:
//   appendJsonString  — quotes; escapes ", \ and the control characters
//                       (\b \f \n \r \t, others as \u00xx in lower-case hex);
//                       everything else, non-ASCII included, as it is.
//   appendJsonNumber  — ECMAScript Number::toString: shortest digits that
//                       read back to the same double, "1" not "1.0",
//                       exponent form only below 1e-6 or from 1e21 on;
//                       NaN and infinities as null.
// Pure C++20 (no <expected>): the fuzzing build compiles it with clang.
#include <cstdint>
#include <string>
#include <string_view>

namespace sl::backup {

void appendJsonString(std::string& out, std::string_view text);
void appendJsonNumber(std::string& out, double value);
void appendJsonInteger(std::string& out, std::int64_t value);

}  // namespace sl::backup
