#include <iostream>

#include "app/cli/cli_context.h"
#include "shell/version.h"

namespace bultera::cli {

int cmd_version(Context&) {
    std::cout << "Bultera " << doy_version(4) << "\n";
    return kOk;
}

}  // namespace bultera::cli
