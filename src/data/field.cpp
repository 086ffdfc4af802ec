#include "data/field.h"

#include <charconv>
#include <cmath>

namespace bultera {

namespace {

std::string trimmed(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

}  // namespace

long long TField::AsLargeInt() const {
    const std::string text = trimmed(AsString());
    if (text.empty()) return 0;
    long long value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc() && ptr == text.data() + text.size()) return value;
    // Some engines hand integers back as reals ("12.0").
    double real = AsFloat();
    // Beyond the integers a long long holds the conversion is undefined:
    // such a field reads as 0, like one that is not a number.
    if (!std::isfinite(real) || real < -9.2233720368547758e18 || real >= 9.2233720368547758e18)
        return 0;
    return static_cast<long long>(real);
}

int TField::AsInteger() const { return static_cast<int>(AsLargeInt()); }

double TField::AsFloat() const {
    const std::string text = trimmed(AsString());
    if (text.empty()) return 0.0;
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc()) return 0.0;
    (void)ptr;
    return value;
}

}  // namespace bultera
