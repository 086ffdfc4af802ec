#include "run_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace bultera::test {

std::string ShellQuote(const std::string& value) {
    std::string out = "'";
    for (char c : value) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

RunResult RunCommand(const std::string& command_line, const std::string& input) {
    namespace fs = std::filesystem;
    // Tests may run several commands at once from their own threads.
    static std::atomic<int> counter = 0;
    const fs::path base = fs::temp_directory_path() / ("bultera-run-" + std::to_string(getpid()) +
                                                       "-" + std::to_string(++counter));
    const std::string in = base.string() + ".in", out = base.string() + ".out",
                      err = base.string() + ".err";
    std::ofstream(in, std::ios::binary) << input;
    const std::string full = "( " + command_line + " ) <" + ShellQuote(in) + " >" +
                             ShellQuote(out) + " 2>" + ShellQuote(err);
    const int raw = std::system(full.c_str());
    RunResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    fs::remove(in);
    fs::remove(out);
    fs::remove(err);
    return r;
}

std::string ReadLine(const std::string& path) {
    std::string s = ReadFile(path);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

std::string MakeTempFolder(const std::string& prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

}  // namespace bultera::test
