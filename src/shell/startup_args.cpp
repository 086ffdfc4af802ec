#include "shell/startup_args.h"

#include "shell/saco_campo.h"
#include "shell/text_utils.h"

namespace bultera {

StartupArgs ParseStartupArgs(const std::vector<std::string>& args) {
  StartupArgs result;
  bool scanning = true;
  for (const std::string& arg : args) {
    // An empty argument is where the command line used to end.
    if (arg.empty()) scanning = false;
    if (!scanning) {
      result.rest.push_back(arg);
      continue;
    }
    const std::string upper = UpperCase(arg);
    const std::string key = saco_campo(upper, 1, '=', 0, true);
    if (key == "/ALIAS") {
      result.alias = saco_campo(upper, 2, '=', 0, true);
    } else if (key == "/USER") {
      result.user = saco_campo(arg, 2, '=', 0, true);
    } else if (key == "/PASSWORD") {
      result.password = saco_campo(arg, 2, '=', 0, true);
    } else if (key == "/HOST") {
      result.host = saco_campo(arg, 2, '=', 0, true);
    } else {
      result.rest.push_back(arg);
    }
  }
  return result;
}

}  // namespace bultera
