#pragma once

// An X display of the test's own, for a program that must draw in a real window.

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>

#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace ov::test {

/// A private display for the program's window; its number is what the server chose.
class Display {
public:
    Display() {
        if (findProgram("Xvfb").empty()) {
            m_skip = "Xvfb is not installed";
            return;
        }
        const auto log = m_dir / "xvfb.log";
        if (!m_process.start(
                {findProgram("Xvfb").string(), "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                {}, log))
            return;
        // The server writes the number on a line of its own; its warnings may come before it in the same log.
        waitUntil(10.0, [&] {
            std::ifstream in(log);
            for (std::string line; m_name.empty() && std::getline(in, line);)
                if (!line.empty() && std::all_of(line.begin(), line.end(), ::isdigit)) m_name = ":" + line;
            return !m_name.empty();
        });
    }
    const std::string& skipReason() const { return m_skip; }
    const std::string& name() const { return m_name; }

private:
    TempDir m_dir;
    ChildProcess m_process;
    std::string m_skip, m_name;
};

}  // namespace ov::test
