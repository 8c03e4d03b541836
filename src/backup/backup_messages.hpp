#pragma once
// The alert text for a refused backup file: what was wrong, where (list,
// record number and id, member, line and column), and that nothing was
// changed. A file without the "clients"/"sessions" lists gets the fixed
// "Invalid backup file format!" (English or Turkish).
#include "backup/backup_reader.hpp"
#include "ui/texts.hpp"

#include <string>

namespace sl::backup {

std::string describeProblem(const ImportProblem& problem, const ui::Texts& texts);

}  // namespace sl::backup
