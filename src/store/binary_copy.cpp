/*
 * Reads and writes PostgreSQL's binary COPY stream. On the way in, feed() keeps the unfinished
 * tail between pieces, decode() checks the header and cuts out whole rows, and the subclass's
 * row() turns their fields into Values or RowVersions; after the first error further pieces are
 * refused. On the way out, BinaryCopyWriter appends header, field counts and length-prefixed
 * fields to one string, which finish() closes and hands over. Infinite dates and years outside 1
 * to 9999 go through decodeField(), so that they match what the text path gives.
 */
#include "store/binary_copy.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace sl::store {
namespace {

// pg_type OIDs (src/include/catalog/pg_type.dat).
constexpr unsigned kBool = 16, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26, kJson = 114,
                   kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTime = 1083, kTimestamp = 1114,
                   kUuid = 2950;

constexpr char kSignature[] = "PGCOPY\n\377\r\n";  // and its NUL: 11 bytes
constexpr std::size_t kSignatureSize = 11;
// PostgreSQL counts days and microseconds from 2000-01-01.
constexpr std::int64_t kPgEpochDays = 10957;
constexpr std::int64_t kDayUs = 86'400'000'000;

// Reads sizeof(T) bytes without a bounds check, so the caller must have checked the size. The
// bytes 00 00 01 02 read as a 32-bit integer give 258.
template <class T>
T bigEndian(const char* p) {
    T v;
    // Fields start at any offset in the stream, so the bytes are copied rather than read through a
    // cast pointer that might be misaligned.
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little) v = std::byteswap(v);
    return v;
}

// The type T sets the width on the wire, so callers name it or cast: a plain int in place of an
// int16_t would write four bytes and shift all that follows.
template <class T>
void putBigEndian(std::string& out, T v) {
    if constexpr (std::endian::native == std::endian::little) v = std::byteswap(v);
    char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    out.append(bytes, sizeof v);
}

// The seconds of a time of day as PostgreSQL prints them: two digits, then
// the fraction without its trailing zeros.
std::string secondsText(int second, int microsecond) {
    std::string s = fmt::format("{:02}", second);
    if (microsecond == 0) return s;
    // Padded to six digits before trimming, so 1200 microseconds give "0012" and not "12". The
    // value is not zero here, so a non-zero digit ends the loop.
    std::string frac = fmt::format("{:06}", microsecond);
    while (frac.back() == '0') frac.pop_back();
    return s + "." + frac;
}

// PostgreSQL's ISO text of a date outside years 1..9999 ("0044-03-15" and
// the era " BC" it puts after the time, "10000-01-01"), which the text
// mapping keeps as text.
std::string farDateText(const CalendarDate& d) {
    // Year 0 is 1 BC, so a year of -43 prints as 0044 and eraText() adds the era.
    return fmt::format("{:04}-{:02}-{:02}", d.year > 0 ? d.year : 1 - d.year, d.month, d.day);
}
const char* eraText(const CalendarDate& d) { return d.year > 0 ? "" : " BC"; }

Value dateValue(std::int32_t pgDays) {
    // The two extreme values mean infinity and must be caught before the date arithmetic.
    if (pgDays == std::numeric_limits<std::int32_t>::max()) return decodeField(kDate, "infinity");
    if (pgDays == std::numeric_limits<std::int32_t>::min()) return decodeField(kDate, "-infinity");
    // Widened to 64 bits first, because adding the offset near the 32-bit limit would overflow.
    // Day 0 becomes 10957, which is 2000-01-01.
    const CalendarDate d = CalendarDate::fromDaysSinceEpoch(std::int64_t(pgDays) + kPgEpochDays);
    if (d.year >= 1 && d.year <= 9999) return Value(d);
    return decodeField(kDate, farDateText(d) + eraText(d));
}

Value timestampValue(std::int64_t pgUs) {
    if (pgUs == std::numeric_limits<std::int64_t>::max()) return decodeField(kTimestamp, "infinity");
    if (pgUs == std::numeric_limits<std::int64_t>::min()) return decodeField(kTimestamp, "-infinity");
    std::int64_t days = pgUs / kDayUs, us = pgUs % kDayUs;
    // Division rounds toward zero, so a time before 2000 leaves a negative remainder. For -1 this
    // gives day 0 and -1, corrected to day -1 and 86399999999: 1999-12-31 23:59:59.999999.
    if (us < 0) {
        us += kDayUs;
        --days;
    }
    LocalDateTime t{CalendarDate::fromDaysSinceEpoch(days + kPgEpochDays)};
    t.hour = static_cast<int>(us / 3'600'000'000);
    t.minute = static_cast<int>(us / 60'000'000 % 60);
    t.second = static_cast<int>(us / 1'000'000 % 60);
    t.microsecond = static_cast<int>(us % 1'000'000);
    if (t.date.year >= 1 && t.date.year <= 9999) return Value(t);
    return decodeField(kTimestamp, fmt::format("{} {:02}:{:02}:{}{}", farDateText(t.date), t.hour, t.minute,
                                               secondsText(t.second, t.microsecond), eraText(t.date)));
}

// The 36 characters of a UUID's text into `out` (lower-case, as uuid_out
// prints it).
void uuidText(const char* p, char* out) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t at = 0;
    for (int b = 0; b < 16; ++b) {
        // Hyphens before bytes 4, 6, 8 and 10 give the groups 8-4-4-4-12. The caller provides room
        // for all 36 characters; no NUL is added.
        if (b == 4 || b == 6 || b == 8 || b == 10) out[at++] = '-';
        const auto byte = static_cast<unsigned char>(p[b]);
        out[at++] = kHex[byte >> 4];
        out[at++] = kHex[byte & 0x0f];
    }
}

// One field's bytes as the column's Value; nullopt when the size does not
// fit the type.
std::optional<Value> fieldValue(unsigned oid, const char* p, std::int32_t n) {
    // Fixed-size types compare n before reading, as bigEndian() does not. NULL (-1) must be
    // handled by the caller; for the text types a size of 0 is an empty string.
    switch (oid) {
        case kBool:
            if (n != 1) return std::nullopt;
            return Value(p[0] != 0);
        case kInt2:
            if (n != 2) return std::nullopt;
            return Value(bigEndian<std::int16_t>(p));
        case kInt4:
            if (n != 4) return std::nullopt;
            return Value(bigEndian<std::int32_t>(p));
        case kOid:
            if (n != 4) return std::nullopt;
            // Read as unsigned and then widened, so an OID above 2147483647 stays positive.
            return Value(std::int64_t(bigEndian<std::uint32_t>(p)));
        case kInt8:
            if (n != 8) return std::nullopt;
            return Value(bigEndian<std::int64_t>(p));
        case kFloat8: {
            if (n != 8) return std::nullopt;
            const double d = std::bit_cast<double>(bigEndian<std::uint64_t>(p));
            // Whatever NaN bit pattern arrives, the Value holds the same quiet NaN.
            return Value(std::isnan(d) ? std::nan("") : d);
        }
        case kDate:
            if (n != 4) return std::nullopt;
            return dateValue(bigEndian<std::int32_t>(p));
        case kTime: {
            if (n != 8) return std::nullopt;
            const std::int64_t us = bigEndian<std::int64_t>(p);
            // The fraction of a second is dropped: 13:45:10.5 becomes "13:45:10". Hours are not
            // wrapped, so PostgreSQL's 24:00:00 keeps its own text.
            return Value(fmt::format("{:02}:{:02}:{:02}", us / 3'600'000'000, us / 60'000'000 % 60,
                                     us / 1'000'000 % 60));
        }
        case kTimestamp:
            if (n != 8) return std::nullopt;
            return timestampValue(bigEndian<std::int64_t>(p));
        case kUuid: {
            if (n != 16) return std::nullopt;
            std::string text(36, '-');
            uuidText(p, text.data());
            return Value(std::move(text));
        }
        case kText:
        case kVarchar:
        case kBpchar:
        case kName:
        case kJson:
            return Value(std::string(p, std::size_t(n)));
        default:
            return std::nullopt;
    }
}

// A (uuid, xid) pair of fields as a RowVersion; false for other sizes.
bool readVersion(const char* id, std::int32_t idSize, const char* xid, std::int32_t xidSize, RowVersion& out) {
    if (idSize != 16 || xidSize != 4) return false;
    std::memcpy(out.id.data(), id, 16);
    out.version = bigEndian<std::uint32_t>(xid);
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Must list the same types as fieldValue(). A type accepted here but not decoded there would make
// its first non-null field fail the whole stream.
bool binaryReadable(unsigned oid) {
    switch (oid) {
        case kBool:
        case kInt2:
        case kInt4:
        case kOid:
        case kInt8:
        case kFloat8:
        case kDate:
        case kTime:
        case kTimestamp:
        case kUuid:
        case kText:
        case kVarchar:
        case kBpchar:
        case kName:
        case kJson:
            return true;
        default:
            return false;
    }
}

// ---- reading ------------------------------------------------------------------

bool BinaryCopyStream::feed(std::string_view data) {
    if (!m_error.empty()) return false;
    // With nothing held back, the piece is decoded where it lies and only its unused tail is
    // copied.
    if (m_pending.empty()) {
        const std::size_t used = decode(data);
        if (used == std::string_view::npos) return false;
        m_pending.assign(data.substr(used));
        return true;
    }
    m_pending.append(data);
    const std::size_t used = decode(m_pending);
    if (used == std::string_view::npos) return false;
    // Erased only after decoding, because the fields passed to row() point into this buffer. A
    // row() must copy what it wants to keep.
    m_pending.erase(0, used);
    return true;
}

// Returning 0 is not an error: it means that nothing could be taken yet, and feed() offers the
// same bytes again with more behind them.
std::size_t BinaryCopyStream::decode(std::string_view data) {
    constexpr std::size_t kNpos = std::string_view::npos;
    auto fail = [&](std::string what) {
        m_error = std::move(what);
        return kNpos;
    };
    std::size_t at = 0;
    if (!m_headerRead) {
        // Signature, flags and extension length take 11 + 4 + 4 = 19 bytes.
        if (data.size() < kSignatureSize + 8) return 0;
        if (std::memcmp(data.data(), kSignature, kSignatureSize) != 0) return fail("not a binary COPY stream");
        if (bigEndian<std::uint32_t>(data.data() + kSignatureSize) & 0x10000)
            return fail("binary COPY stream with row OIDs");
        const auto extension = bigEndian<std::int32_t>(data.data() + kSignatureSize + 4);
        // Checked while still signed; converted to std::size_t, a negative length would become a
        // huge one.
        if (extension < 0) return fail("binary COPY header damaged");
        if (data.size() < kSignatureSize + 8 + std::size_t(extension)) return 0;
        at = kSignatureSize + 8 + std::size_t(extension);
        m_headerRead = true;
    }
    m_fields.resize(m_width);
    while (!m_finished && at + 2 <= data.size()) {
        const auto count = bigEndian<std::int16_t>(data.data() + at);
        // A field count of -1 is the end marker. m_finished then keeps later bytes from being
        // decoded as rows.
        if (count == -1) {
            m_finished = true;
            at += 2;
            break;
        }
        // Other negative counts turn into huge numbers here and so fail as a wrong width too.
        if (std::size_t(count) != m_width)
            return fail(fmt::format("binary COPY row of {} fields for {} columns", count, m_width));
        // A whole row must be here before any of it is taken.
        std::size_t p = at + 2;
        bool whole = true;
        for (std::size_t c = 0; c < m_width; ++c) {
            if (p + 4 > data.size()) {
                whole = false;
                break;
            }
            const auto n = bigEndian<std::int32_t>(data.data() + p);
            // Only -1 is a valid negative length: it marks NULL, and no data bytes follow it.
            if (n < -1) return fail("binary COPY field length damaged");
            p += 4;
            // Set before it is known that all n bytes have arrived; the check after the loop must
            // pass before anyone reads through the pointer.
            m_fields[c] = Field{data.data() + p, n};
            p += n > 0 ? std::size_t(n) : 0;
        }
        // Leaves `at` at the start of the cut row, which is parsed again from its field count. A
        // row with one 4-byte field takes 2 + 4 + 4 = 10 bytes, so 25 bytes after the header yield
        // two rows and 5 bytes wait.
        if (!whole || p > data.size()) break;
        std::string refused;
        if (!row(m_fields.data(), refused)) return fail(std::move(refused));
        at = p;
    }
    return at;
}

// The stream width includes the two version fields, while m_types covers the value columns only.
// The base class is initialized first, so the size is read before `types` is moved from.
BinaryCopyReader::BinaryCopyReader(std::shared_ptr<const std::vector<std::string>> columns,
                                   std::vector<unsigned> types, bool withVersions)
    : BinaryCopyStream(types.size() + (withVersions ? 2 : 0)),
      m_columns(std::move(columns)),
      m_types(std::move(types)),
      m_withVersions(withVersions) {}

bool BinaryCopyReader::row(const Field* fields, std::string& error) {
    // The version goes in before the values are decoded, so the two lists are sure to have equal
    // length only on a stream without error.
    if (m_withVersions) {
        const Field* tail = fields + m_types.size();
        RowVersion v;
        if (!readVersion(tail[0].data, tail[0].size, tail[1].data, tail[1].size, v)) {
            error = "binary COPY row version of the wrong size";
            return false;
        }
        m_versions.push_back(v);
    }
    std::vector<Value> values;
    values.reserve(m_types.size());
    for (std::size_t c = 0; c < m_types.size(); ++c) {
        // NULL is handled here because fieldValue() would take -1 for a wrong size or a text
        // length.
        if (fields[c].size == -1) {
            values.emplace_back();
            continue;
        }
        auto v = fieldValue(m_types[c], fields[c].data, fields[c].size);
        if (!v) {
            error = fmt::format("binary COPY field of {} bytes for column \"{}\"", fields[c].size, (*m_columns)[c]);
            return false;
        }
        values.push_back(std::move(*v));
    }
    // The rows share one list of column names instead of each holding a copy.
    m_rows.emplace_back(m_columns, std::move(values));
    return true;
}

bool RowVersionReader::row(const Field* fields, std::string& error) {
    RowVersion v;
    if (!readVersion(fields[0].data, fields[0].size, fields[1].data, fields[1].size, v)) {
        error = "binary COPY row version of the wrong size";
        return false;
    }
    m_versions.push_back(v);
    return true;
}

void sortByKey(std::vector<RowVersion>& versions) {
    // The key as two big-endian words compares as its bytes do.
    auto words = [](const RowVersion& v) {
        // Loading big-endian makes the first byte the most significant on any host. The version
        // takes no part, so entries with equal keys end up in no particular order.
        return std::pair(bigEndian<std::uint64_t>(reinterpret_cast<const char*>(v.id.data())),
                         bigEndian<std::uint64_t>(reinterpret_cast<const char*>(v.id.data()) + 8));
    };
    std::sort(versions.begin(), versions.end(),
              [&](const RowVersion& a, const RowVersion& b) { return words(a) < words(b); });
}

std::optional<std::array<unsigned char, 16>> uuidBytes(std::string_view t) {
    // Braces are removed only as a pair; a single one fails below as a non-hex character.
    if (t.size() >= 2 && t.front() == '{' && t.back() == '}') t = t.substr(1, t.size() - 2);
    std::array<unsigned char, 16> bytes{};
    int nibbles = 0;
    for (char c : t) {
        // `nibbles` counts digits only. A hyphen after 4 or 8 digits passes, while one after 3, at
        // the start or after the last digit is refused.
        if (c == '-' && nibbles % 4 == 0 && nibbles > 0 && nibbles < 32) continue;  // between groups of four
        const int v = hexDigit(c);
        // Refusing a 33rd digit before the write keeps the index within the 16 bytes.
        if (v < 0 || nibbles == 32) return std::nullopt;
        // The first digit of a pair is the high half: "a7" stores a0, then adds 7.
        if (nibbles % 2 == 0) bytes[std::size_t(nibbles / 2)] = static_cast<unsigned char>(v << 4);
        else bytes[std::size_t(nibbles / 2)] = static_cast<unsigned char>(bytes[std::size_t(nibbles / 2)] | v);
        ++nibbles;
    }
    if (nibbles != 32) return std::nullopt;
    return bytes;
}

std::string uuidText(const std::array<unsigned char, 16>& id) {
    std::string text(36, '-');
    uuidText(reinterpret_cast<const char*>(id.data()), text.data());
    return text;
}

// ---- writing ------------------------------------------------------------------

BinaryCopyWriter::BinaryCopyWriter(int fields) : m_fields(fields) {
    // The size is given explicitly, since the signature's closing NUL must be written as well.
    m_out.append(kSignature, kSignatureSize);
    putBigEndian<std::int32_t>(m_out, 0);  // flags
    putBigEndian<std::int32_t>(m_out, 0);  // header extension
}

void BinaryCopyWriter::length(std::int32_t n) { putBigEndian(m_out, n); }

// The count goes out ahead of the fields, so a missing or extra field call would make the server
// read the following bytes in the wrong places.
void BinaryCopyWriter::row() {
    putBigEndian<std::int16_t>(m_out, static_cast<std::int16_t>(m_fields));
    ++m_rows;
}

void BinaryCopyWriter::null() { length(-1); }

bool BinaryCopyWriter::uuid(std::string_view t) {
    // Parsed before anything is written, so after a false the caller can still fill the field, for
    // instance with null(). The namespace is spelled out because the member uuidBytes() hides the
    // free function.
    const auto bytes = store::uuidBytes(t);
    if (!bytes) return false;
    uuidBytes(bytes->data());
    return true;
}

void BinaryCopyWriter::uuidBytes(const unsigned char* bytes) {
    length(16);
    m_out.append(reinterpret_cast<const char*>(bytes), 16);
}

void BinaryCopyWriter::text(std::string_view value) {
    if (value.find('\0') == std::string_view::npos) {
        length(static_cast<std::int32_t>(value.size()));
        m_out.append(value);
        return;
    }
    // The length must match the bytes sent, so NULs are removed before it is written: "a", NUL,
    // "b" goes out as length 2 and "ab". The second call finds no NUL and recurses no further.
    std::string kept;
    for (char c : value)
        if (c != '\0') kept += c;
    text(kept);
}

void BinaryCopyWriter::date(CalendarDate value) {
    length(4);
    // The reverse of dateValue(): 2000-01-02 is day 10958 since 1970 and is sent as 1.
    putBigEndian(m_out, static_cast<std::int32_t>(value.daysSinceEpoch() - kPgEpochDays));
}

// Callable only on an rvalue, as in std::move(w).finish(), because the buffer is moved out and the
// writer is spent afterwards.
std::string BinaryCopyWriter::finish() && {
    putBigEndian<std::int16_t>(m_out, -1);
    return std::move(m_out);
}

}  // namespace sl::store
