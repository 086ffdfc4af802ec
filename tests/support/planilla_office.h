#pragma once

#include <string>

namespace bultera::test {

// The office suite's own spreadsheet program, run without a screen; empty
// when it is not installed (scripts/install-deps installs it).
std::string ProgramaOffice();

// Converts a tab-separated file to .ods with that program (its own import of
// tab-separated text, cells typed as it guesses them), into `ruta`. Fails the
// test when it cannot.
void ConvertirAOdsConOffice(const std::string& tsv, const std::string& ruta);

}  // namespace bultera::test
