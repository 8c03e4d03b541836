#pragma once
// Reads what the diagnostic log received during a test: the log is pointed
// at a fresh temporary folder, and lines() returns the file's lines so far,
// each without the time the file puts in front ("2027-01-01 18:36:12.345 ").
#include "store/diag_log.hpp"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace sl::testing {

class LogCapture {
public:
    LogCapture() {
        std::random_device rd;
        m_dir = std::filesystem::temp_directory_path() / ("sl-clients-log-" + std::to_string(rd()));
        std::filesystem::create_directories(m_dir);
        sl::store::setLogDirectory(m_dir);
    }
    ~LogCapture() {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::ifstream in(m_dir / "starledger.log");
        constexpr std::size_t kStamp = 24;
        for (std::string line; std::getline(in, line);)
            out.push_back(line.size() > kStamp && line[4] == '-' && line[19] == '.' ? line.substr(kStamp) : line);
        return out;
    }
    bool hasLineStartingWith(const std::string& prefix) const {
        for (const auto& l : lines())
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }

private:
    std::filesystem::path m_dir;
};

}  // namespace sl::testing
