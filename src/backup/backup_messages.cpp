#include "backup/backup_messages.hpp"

#include <fmt/format.h>

namespace sl::backup {
namespace {

using Kind = ImportProblem::Kind;
using Expected = ImportProblem::Expected;
using Reason = ImportProblem::Reason;

const char* expectedKey(Expected e) {
    switch (e) {
        case Expected::Text: return "backupExpectText";
        case Expected::WholeNumber: return "backupExpectWholeNumber";
        case Expected::Number: return "backupExpectNumber";
        case Expected::Boolean: return "backupExpectBoolean";
        case Expected::Date: return "backupExpectDate";
        case Expected::Time: return "backupExpectTime";
        case Expected::DateTime: return "backupExpectDateTime";
        case Expected::Id: return "backupExpectId";
        case Expected::Object: return "backupExpectObject";
        case Expected::List: return "backupExpectList";
    }
    return "backupExpectText";
}

const char* reasonKey(Reason r) {
    switch (r) {
        case Reason::NotADate: return "backupNotADate";
        case Reason::NotATime: return "backupNotATime";
        case Reason::NotADateTime: return "backupNotADateTime";
        case Reason::NotAnId: return "backupNotAnId";
        case Reason::UnknownStatus: return "backupUnknownStatus";
        case Reason::UnknownApptStatus: return "backupUnknownApptStatus";
        case Reason::UnknownAlertStatus: return "backupUnknownAlertStatus";
        case Reason::OutOfRange: return "backupOutOfRange";
        case Reason::TooLong: return "backupTooLong";
        case Reason::NulCharacter: return "backupNulCharacter";
        case Reason::UnknownTimeZone: return "backupUnknownTimeZone";
        case Reason::EmptyText: return "backupEmptyText";
        case Reason::Negative: return "backupNegative";
    }
    return "backupNotADate";
}

std::string megabytes(std::uint64_t bytes) { return fmt::format("{:.1f}", static_cast<double>(bytes) / 1048576.0); }

}  // namespace

std::string describeProblem(const ImportProblem& p, const ui::Texts& t) {
    if (p.kind == Kind::NotBackup)
        return t.turkish() ? "Geçersiz yedek dosyası formatı!" : "Invalid backup file format!";
    const std::string record =
        p.id.empty() ? t.fill("backupRecord", {{"list", p.list}, {"n", std::to_string(p.index)}})
                     : t.fill("backupRecordWithId", {{"list", p.list}, {"n", std::to_string(p.index)}, {"id", p.id}});
    const auto at = [&](const char* key) {
        return t.fill(key, {{"record", record},
                            {"member", p.member},
                            {"value", p.value},
                            {"other", std::to_string(p.otherIndex)},
                            {"list", p.list},
                            {"line", std::to_string(p.line)},
                            {"column", std::to_string(p.column)},
                            {"limit", std::to_string(p.limit)}});
    };
    std::string problem;
    switch (p.kind) {
        case Kind::Empty: problem = at("backupEmpty"); break;
        case Kind::TooLarge:
            problem = t.fill("backupTooLarge", {{"size", megabytes(p.number)}, {"limit", megabytes(p.limit)}});
            break;
        case Kind::ByteOrderMark: problem = at("backupByteOrderMark"); break;
        case Kind::InvalidUtf8: problem = at("backupInvalidUtf8"); break;
        case Kind::TooDeep: problem = at("backupTooDeep"); break;
        case Kind::NotJson: problem = at("backupNotJson"); break;
        case Kind::Truncated: problem = at("backupTruncated"); break;
        case Kind::NotAList: problem = at("backupNotAList"); break;
        case Kind::NotAnObject: problem = at("backupNotAnObject"); break;
        case Kind::MissingMember: problem = at("backupMissingMember"); break;
        case Kind::WrongType:
            problem = t.fill("backupWrongType",
                             {{"record", record}, {"member", p.member}, {"expected", std::string(t.get(expectedKey(p.expected)))}});
            break;
        case Kind::BadValue: problem = at(reasonKey(p.reason)); break;
        case Kind::DuplicateMember:
            problem = p.list.empty() ? at("backupDuplicateTopMember") : at("backupDuplicateMember");
            break;
        case Kind::DuplicateId: problem = at("backupDuplicateId"); break;
        case Kind::DuplicateAlert: problem = at("backupDuplicateAlert"); break;
        case Kind::MissingClient: problem = at("backupMissingClient"); break;
        case Kind::UnknownVersion: problem = at("backupUnknownVersion"); break;
        case Kind::NotBackup: break;
    }
    return t.fill("backupNothingChanged", {{"problem", problem}});
}

}  // namespace sl::backup
