#pragma once

#include <string>
#include <utility>
#include <vector>

namespace bultera::test {

// Collects the statements run while it lives.
class SqlTrace {
public:
    SqlTrace();
    ~SqlTrace();
    SqlTrace(const SqlTrace&) = delete;
    SqlTrace& operator=(const SqlTrace&) = delete;

    std::vector<std::string> statements;
};

// Every statement run while `work` runs.
template <class Work>
std::vector<std::string> Statements(Work work) {
    SqlTrace trace;
    work();
    return std::move(trace.statements);
}

}  // namespace bultera::test
