#pragma once

#include <string>

namespace bultera {

// The first `cant` of major, minor, release and build joined by "."
// (1.4.0.27 for 4, 1.4 for 2); empty when `cant` is 0 or less.
std::string format_version(int major, int minor, int release, int build, int cant);

// The program's own version, compiled in from the project version.
std::string doy_version(int cant);

}  // namespace bultera
