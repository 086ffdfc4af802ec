#pragma once

#include <string>

namespace bultera {

// `sql` with the value given to every password column ("password = 'x'",
// "PWD=x", letter case ignored) written as '****', so that no report, log or
// message built from a statement shows a password.
std::string OcultarClaves(const std::string& sql);

}  // namespace bultera
