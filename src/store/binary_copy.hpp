#pragma once
// PostgreSQL's binary COPY format, for the two bulk paths of the practice
// data: reading whole tables at reload (Tx::readAll) and handing the alert
// refresh's hits to the server (Tx::copyIn). Fields travel as the server holds
// them, so neither side formats or parses text per field.
//
//   BinaryCopyWriter w(4);
//   w.row(); w.uuid(id); w.uuid(clientId); w.text(label); w.date(day);
//   tx.copyIn("alert_hits (id, client_id, transit_name, target_date)", w);
//
// Reading gives exactly the Values that decodeField gives for the same
// columns read as text (value.hpp's mapping), for the column types listed by
// binaryReadable; a statement with any other column type is read as text.
#include "store/value.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sl::store {

// True for the column types (pg_type OIDs) BinaryCopyReader decodes.
bool binaryReadable(unsigned oid);

// The framing of a binary COPY stream (header, rows of length-prefixed
// fields, end marker), fed in pieces of any size; each whole row goes to
// row(). A subclass says what a row becomes.
class BinaryCopyStream {
public:
    explicit BinaryCopyStream(std::size_t width) : m_width(width) {}
    virtual ~BinaryCopyStream() = default;

    // Decodes what `data` completes; a row cut between two pieces waits for
    // the next one. False (with error()) on a stream that does not fit the
    // format or the columns.
    bool feed(std::string_view data);
    // True once the stream's end marker has been read.
    bool finished() const { return m_finished; }
    const std::string& error() const { return m_error; }

protected:
    // One field of a row: its bytes, or null.
    struct Field {
        const char* data;
        std::int32_t size;  // -1: NULL
    };
    // Takes one row of `width` fields; false with `error` set to refuse it.
    virtual bool row(const Field* fields, std::string& error) = 0;

private:
    // Decodes from `data` as far as whole rows go; returns the bytes used, or
    // npos on a format error.
    std::size_t decode(std::string_view data);

    std::size_t m_width;
    std::vector<Field> m_fields;
    std::string m_pending;  // the start of a row cut off at a piece's end
    bool m_headerRead = false;
    bool m_finished = false;
    std::string m_error;
};

// Decodes a binary COPY stream into rows with the given columns (names and
// type OIDs, all binaryReadable).
// A row's identity and version: its UUID key and the id of the transaction
// that wrote the row as it now stands (PostgreSQL's xmin; every insert or
// update gives the row a new one). Ordered by key.
struct RowVersion {
    std::array<unsigned char, 16> id{};
    std::uint32_t version = 0;
    auto operator<=>(const RowVersion&) const = default;
};
// Sorts by key, faster than the byte-wise comparison.
void sortByKey(std::vector<RowVersion>& versions);

class BinaryCopyReader : public BinaryCopyStream {
public:
    // With `withVersions`, each row ends in two more fields (a UUID key and
    // an xid) that go to versions() instead of the row.
    BinaryCopyReader(std::shared_ptr<const std::vector<std::string>> columns, std::vector<unsigned> types,
                     bool withVersions = false);
    Rows take() { return std::move(m_rows); }
    std::vector<RowVersion> takeVersions() { return std::move(m_versions); }

private:
    bool row(const Field* fields, std::string& error) override;

    std::shared_ptr<const std::vector<std::string>> m_columns;
    std::vector<unsigned> m_types;
    bool m_withVersions;
    Rows m_rows;
    std::vector<RowVersion> m_versions;
};

// Decodes a binary COPY of (uuid, xid) rows, as Tx::rowVersions reads them.
class RowVersionReader : public BinaryCopyStream {
public:
    RowVersionReader() : BinaryCopyStream(2) {}
    std::vector<RowVersion> take() { return std::move(m_versions); }

private:
    bool row(const Field* fields, std::string& error) override;
    std::vector<RowVersion> m_versions;
};

// The UUID key of a RowVersion from the UUID's text; nullopt for another text.
std::optional<std::array<unsigned char, 16>> uuidBytes(std::string_view text);
// The text form of a UUID's bytes (lower-case, as PostgreSQL prints it).
std::string uuidText(const std::array<unsigned char, 16>& id);

// Builds a binary COPY stream of rows of `fields` fields each.
class BinaryCopyWriter {
public:
    explicit BinaryCopyWriter(int fields);

    // Starts the next row; then exactly `fields` field calls.
    void row();
    void null();
    // A UUID from its text form (hex digits, hyphens anywhere, braces round it
    // as PostgreSQL accepts); false, with nothing written, for any other text.
    [[nodiscard]] bool uuid(std::string_view text);
    // A UUID from its 16 bytes.
    void uuidBytes(const unsigned char* bytes);
    // A text without its NUL bytes, as toParamText sends one.
    void text(std::string_view value);
    void date(CalendarDate value);

    // The whole stream, with its end marker.
    std::string finish() &&;
    std::size_t rows() const { return m_rows; }

private:
    void length(std::int32_t n);

    int m_fields;
    std::size_t m_rows = 0;
    std::string m_out;
};

}  // namespace sl::store
