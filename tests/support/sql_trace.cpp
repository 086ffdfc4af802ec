#include "sql_trace.h"

#include "data/ImpQuery.h"

namespace bultera::test {

SqlTrace::SqlTrace() {
    TImpQuery::SetTrace([this](const std::string& sql) { statements.push_back(sql); });
}

SqlTrace::~SqlTrace() { TImpQuery::SetTrace(nullptr); }

}  // namespace bultera::test
