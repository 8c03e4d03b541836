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

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sl::store {

// True for the column types (pg_type OIDs) BinaryCopyReader decodes.
bool binaryReadable(unsigned oid);

// Decodes a binary COPY stream into rows with the given columns (names and
// type OIDs, all binaryReadable), fed in pieces of any size.
class BinaryCopyReader {
public:
    BinaryCopyReader(std::shared_ptr<const std::vector<std::string>> columns, std::vector<unsigned> types);

    // Decodes what `data` completes; a row cut between two pieces waits for
    // the next one. False (with error()) on a stream that does not fit the
    // format or the columns.
    bool feed(std::string_view data);
    // True once the stream's end marker has been read.
    bool finished() const { return m_finished; }
    const std::string& error() const { return m_error; }
    Rows take() { return std::move(m_rows); }

private:
    // Decodes from `data` as far as whole rows go; returns the bytes used, or
    // npos on a format error.
    std::size_t decode(std::string_view data);

    std::shared_ptr<const std::vector<std::string>> m_columns;
    std::vector<unsigned> m_types;
    std::string m_pending;  // the start of a row cut off at a piece's end
    bool m_headerRead = false;
    bool m_finished = false;
    std::string m_error;
    Rows m_rows;
};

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
