#include "shell/version.h"

#include "version_info.h"

namespace bultera {

std::string format_version(int major, int minor, int release, int build, int cant) {
    const int parts[] = {major, minor, release, build};
    std::string text;
    for (int i = 0; i < cant && i < 4; ++i) {
        if (i > 0) text += '.';
        text += std::to_string(parts[i]);
    }
    return text;
}

std::string doy_version(int cant) {
    // "+ 0": CMake leaves a component empty when the project version omits
    // it, and an empty component then counts as 0.
    return format_version(BULTERA_VERSION_MAJOR + 0, BULTERA_VERSION_MINOR + 0,
                          BULTERA_VERSION_PATCH + 0, BULTERA_VERSION_TWEAK + 0, cant);
}

}  // namespace bultera
