#pragma once
// A private X server (Xvfb) for one test process: started on a free display
// number, stopped with the test. DISPLAY points at it while it runs.
#include <string>
#include <sys/types.h>

namespace sl::test {

class Xvfb {
public:
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool ok() const { return m_pid > 0 && !m_display.empty(); }
    const std::string& display() const { return m_display; }  // ":12"
    const std::string& error() const { return m_error; }

private:
    pid_t m_pid = -1;
    std::string m_display;
    std::string m_error;
};

}  // namespace sl::test
