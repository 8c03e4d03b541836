#pragma once
// Reading a backup file: the whole file is checked before anything is
// restored, so that a bad file never costs a row. The reader turns the bytes
// into typed records with every value already in the form the database takes
// (dates "YYYY-MM-DD", times "HH:MM:SS", instants "YYYY-MM-DDTHH:MM:SS.ffffff"
// with the file's zone suffix kept), or names the first thing wrong: which
// list, which record (1-based, with its id when it has one), which member.
//
// What is refused (each with its own ImportProblem::Kind):
//   * more than `maxBytes` (default 40 MiB; see kDefaultMaxBytes), a UTF-8
//     byte-order mark, bytes that are not UTF-8, containers nested deeper than
//     `maxDepth` (checked as the parser meets them: nothing deep is built);
//   * text that is not JSON, or ends before its JSON does;
//   * a top level without the lists "clients" and "sessions" ("Invalid backup
//     file format!"); "packages" and "alerts" may be absent or null;
//   * a member of the wrong type, a missing required member, an impossible
//     date (2026-02-30) or time, an id that is not a UUID, a status outside
//     its list, a currency longer than its column, a number outside the
//     column's range, a text holding a NUL character, a member twice in one
//     object;
//   * the same id twice in one list, two alerts of one client with the same
//     label and date, a session, package or alert whose client_id is not
//     among the file's clients.
// A session's package_id may name a package the file lacks (sessions keep
// it; there is no foreign key). Members the reader does not know are skipped,
// so files of later versions still load.
//
// Defaults as the restore has always applied them: a session without fee (or
// with null) costs 120, a fee of 0 stays 0; an absent, null or empty currency
// is "$"; a package without price costs 0; a client without status is
// active, an alert without status is pending and not dismissed. An absent
// created_at means "now"; an explicit null stays null.
//
// Pure C++20 without <expected> on purpose: the fuzzing build compiles these
// sources with clang (see tests/unit/backup). parseBackup in
// backup_import.hpp is the std::expected face of the same function.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sl::backup {

// 40 MiB. A practice of 2,000 clients and 20,000 sessions with notes of a few
// sentences and stored AI results exports to about 10–15 MiB, so this leaves
// room for years more, while a 50 MB file (or a mistaken pick of some other
// large file) is refused before it is parsed. The local server's request
// body limit (64 MiB) is above it, so the refusal is ours, with our message.
inline constexpr std::size_t kDefaultMaxBytes = 40u * 1024u * 1024u;
// A backup is three levels deep (top object, list, record); 64 leaves room
// for members of later versions while a hostile file of 10,000 nested arrays
// is stopped at the 65th.
inline constexpr int kDefaultMaxDepth = 64;

struct ImportLimits {
    std::size_t maxBytes = kDefaultMaxBytes;
    int maxDepth = kDefaultMaxDepth;
};

struct ImportProblem {
    enum class Kind {
        Empty,             // no bytes at all (the import ends silently)
        TooLarge,          // number = file size in bytes, limit = maxBytes
        ByteOrderMark,
        InvalidUtf8,       // line, column (column counts bytes)
        TooDeep,           // limit = maxDepth
        NotJson,           // line, column
        Truncated,         // the text ends inside the JSON
        NotBackup,         // no "clients"/"sessions" list
        NotAList,          // list: a top-level member that must be a list
        NotAnObject,       // list, index: an element that is not an object
        MissingMember,     // list, index, id, member
        WrongType,         // list, index, id, member, expected
        BadValue,          // list, index, id, member, value, reason
        DuplicateMember,   // list, index, member (index 0: the top level)
        DuplicateId,       // list, index, id, otherIndex
        DuplicateAlert,    // list, index, id, otherIndex
        MissingClient,     // list, index, id, value (the client_id)
        UnknownVersion,    // value: the file's "version" (record_checks.hpp)
    };
    // What a member should have held.
    enum class Expected { Text, WholeNumber, Number, Boolean, Date, Time, DateTime, Id, Object, List };
    // Why a value of the right type was refused.
    enum class Reason {
        NotADate,          // 2026-02-30, 2026-13-01, "yesterday"
        NotATime,          // 25:00, 7pm
        NotADateTime,
        NotAnId,           // not a UUID
        UnknownStatus,     // client status other than active/passive
        UnknownApptStatus, // other than scheduled/confirmed/no_show
        UnknownAlertStatus,// other than pending/contacted/snoozed/booked
        OutOfRange,        // latitude beyond ±90, longitude beyond ±180,
                           // a whole number beyond the INTEGER column
        TooLong,           // currency longer than 10 characters
        NulCharacter,      // the database cannot store U+0000 in text
        // Refused for their meaning (record_checks.hpp):
        UnknownTimeZone,   // a zone name the system's tzdata does not know
        EmptyText,         // a client's name of nothing but spaces
        Negative,          // a fee or price below zero
    };

    Kind kind = Kind::NotJson;
    std::string list;     // "clients", "sessions", "packages", "alerts"
    std::size_t index = 0;       // 1-based record number in its list
    std::size_t otherIndex = 0;  // the earlier record of a duplicate
    std::string id;       // the record's id, when it had a readable one
    std::string member;   // the member's name in the file
    Expected expected = Expected::Text;
    Reason reason = Reason::NotADate;
    std::string value;    // the refused value, cut to 60 characters
    std::size_t line = 0, column = 0;
    std::uint64_t number = 0;
    std::uint64_t limit = 0;
};

// A creation time: absent (the database's now), null, or a value.
struct Stamp {
    bool present = false;
    std::optional<std::string> value;
};

struct ClientRecord {
    std::string id, name, birth_date, birth_time, birth_place;
    std::optional<std::string> email, phone, referral_source, status;
    Stamp created_at;
    std::optional<double> latitude, longitude;
    std::optional<std::string> timezone, country, tags;
};

struct SessionRecord {
    std::string id, client_id, session_date;
    std::optional<std::string> topic, notes, next_session_focus;
    std::int64_t fee = 120;
    std::string currency = "$";
    Stamp created_at;
    std::optional<std::string> summary, suggestions, comments, session_time, package_id, appt_status;
};

struct PackageRecord {
    std::string id, client_id, name;
    std::int64_t total_sessions = 0;
    std::int64_t price = 0;
    std::string currency = "$";
    std::string purchased_at;
    Stamp created_at;
};

struct AlertRecord {
    std::string id, client_id, transit_name, target_date;
    std::optional<bool> dismissed = false;
    std::optional<std::string> status = std::string("pending");
    std::optional<std::string> contacted_at, snooze_until;
};

// One request made to the AI service (never a text or the key).
struct AiRequestRecord {
    std::string id, sent_at, feature, status;
    std::optional<std::string> client_id;
    std::int64_t bytes_sent = 0;
};

// One stored preference ("starledger-…" → text). The AI key is never in a
// file and never taken from one.
struct PreferenceRecord {
    std::string key, value;
};

struct BackupContents {
    std::vector<ClientRecord> clients;
    std::vector<SessionRecord> sessions;
    std::vector<PackageRecord> packages;
    std::vector<AlertRecord> alerts;
    std::vector<AiRequestRecord> aiRequests;
    std::vector<PreferenceRecord> preferences;
    // False when the file has no (or a null) "alerts" list: the alerts are
    // then rebuilt by the next refresh instead of restored.
    bool hasAlerts = false;
    // The top-level "version" as written ("1.1"); a value that is not text
    // is kept as its JSON type's name in brackets ("[number]").
    std::optional<std::string> version;
};

// Checks the whole file. On success fills `out` and returns nothing; on
// failure returns the first problem (in file order; the cross-record checks
// — duplicates and missing clients — come after the file has been read) and
// leaves `out` unspecified.
std::optional<ImportProblem> readBackup(std::string_view bytes, BackupContents& out,
                                        const ImportLimits& limits = {});

}  // namespace sl::backup
