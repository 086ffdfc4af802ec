// After every test, the process-wide hooks a test may have installed are put
// back as they were when it started (the statement trace off, the program's
// own error-report handler, no schema steps of a test's own): a test's hooks capture its locals, and a test
// that ends early (a throw, a fatal assertion) would leave them pointing at a
// finished frame for the next one.

#include <gtest/gtest.h>

#include "data/ImpQuery.h"
#include "data/version_esquema.h"
#include "shell/error_report.h"

namespace bultera::test {
namespace {

class ReinicioPorPrueba : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        previo_ = SetErrorReportHandler(nullptr);
        SetErrorReportHandler(previo_);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        TImpQuery::SetTrace(nullptr);
        SetErrorReportHandler(previo_);
        PasosDePrueba({});
    }
    ErrorReportHandler previo_;
};

[[maybe_unused]] const bool registrado = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ReinicioPorPrueba);
    return true;
}();

}  // namespace
}  // namespace bultera::test
