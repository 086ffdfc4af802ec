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

}  // namespace bultera::test
