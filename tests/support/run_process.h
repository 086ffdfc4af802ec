#pragma once

#include <string>

namespace bultera::test {

struct RunResult {
    int status = -1;  // exit code
    std::string out;
    std::string err;
};

// Runs a shell command line, capturing its output and exit code.
RunResult RunCommand(const std::string& command_line, const std::string& input = {});

// Quotes a value for the shell.
std::string ShellQuote(const std::string& value);

std::string ReadFile(const std::string& path);

// The file's text without its trailing line break and blanks (a PID or URL
// file a start script wrote).
std::string ReadLine(const std::string& path);

// A new private folder under the temporary directory, named from `prefix`;
// empty when none could be made.
std::string MakeTempFolder(const std::string& prefix);

}  // namespace bultera::test
