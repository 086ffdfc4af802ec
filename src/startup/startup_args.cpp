#include "startup/startup_args.h"

#include "shell/saco_campo.h"
#include "shell/text_utils.h"

namespace bultera {

namespace {
// A login or an address may hold "=", "|" or quotes: everything after the
// first "=" is the value, trimmed.
std::string value_after_equals(const std::string& arg) {
    const auto eq = arg.find('=');
    return eq == std::string::npos ? std::string{} : Trim(arg.substr(eq + 1));
}
}  // namespace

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
            result.user = value_after_equals(arg);
        } else if (key == "/PASSWORD") {
            result.password = value_after_equals(arg);
        } else if (key == "/HOST") {
            result.host = value_after_equals(arg);
        } else {
            result.rest.push_back(arg);
        }
    }
    return result;
}

}  // namespace bultera

namespace bultera {

std::string WebDataHost(const std::string& host) {
    std::string url = host;
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) url = "https://" + url;
    const std::size_t authority = url.find("://") + 3;
    if (url.find('/', authority) == std::string::npos) url += "/ws/wsdata.exe";
    return url;
}

}  // namespace bultera
