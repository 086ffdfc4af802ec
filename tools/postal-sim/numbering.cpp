#include "numbering.h"

#include <cctype>
#include <cmath>
#include <ctime>
#include <stdexcept>
#include <utility>

namespace bultera::postal_sim {

namespace {

std::string ZeroPadded(unsigned long value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) {
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    }
    return digits;
}

std::string YearDigit(int year) { return std::string(1, static_cast<char>('0' + (year % 10))); }

bool AllDigits(std::string_view s) {
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool AllUpperLetters(std::string_view s) {
    for (char c : s) {
        if (c < 'A' || c > 'Z') return false;
    }
    return true;
}

}  // namespace

int S10CheckDigit(std::string_view serial) {
    if (serial.size() != 8 || !AllDigits(serial)) {
        throw std::invalid_argument("S10 serial must be eight digits");
    }
    static constexpr int kWeights[8] = {8, 6, 4, 2, 3, 5, 9, 7};
    int sum = 0;
    for (std::size_t i = 0; i < 8; ++i) sum += (serial[i] - '0') * kWeights[i];
    const int check = 11 - sum % 11;
    if (check == 10) return 0;
    if (check == 11) return 5;
    return check;
}

std::string S10Number(std::string_view service, unsigned long serial, std::string_view country) {
    const std::string digits = ZeroPadded(serial % 100000000UL, 8);
    std::string number(service);
    number += digits;
    number += static_cast<char>('0' + S10CheckDigit(digits));
    number += country;
    return number;
}

bool IsValidS10(std::string_view number) {
    if (number.size() != 13) return false;
    const std::string_view serial = number.substr(2, 8);
    if (!AllUpperLetters(number.substr(0, 2)) || !AllUpperLetters(number.substr(11, 2)) ||
        !AllDigits(number.substr(2, 9))) {
        return false;
    }
    return number[10] - '0' == S10CheckDigit(serial);
}

std::string BagSubclass(const NumberingPlan& plan, std::string_view requested) {
    std::string subclass;
    for (char c : requested) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        subclass += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return subclass.size() == 2 && AllUpperLetters(subclass) ? subclass : plan.default_subclass;
}

std::string BagNumber(const NumberingPlan& plan, std::string_view subclass, int year,
                      unsigned long serial, double weight_grams) {
    // Tenths of a kilogram, kept within the four digits the field has.
    double tenths = std::round(weight_grams / 100.0);
    if (!(tenths >= 0)) tenths = 0;
    if (tenths > 9999) tenths = 9999;
    std::string number = plan.origin_office + plan.destination_office + plan.mail_category;
    number += subclass;
    number += YearDigit(year);
    number += ZeroPadded(serial % 10000000UL, 7);
    number += "10";
    number += ZeroPadded(static_cast<unsigned long>(tenths), 4);
    return number;
}

std::string DispatchNumber(const NumberingPlan& plan, int year, unsigned long serial) {
    return plan.origin_office + plan.destination_office + plan.mail_category +
           plan.default_subclass + YearDigit(year) + ZeroPadded(serial % 10000UL, 4);
}

int CurrentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

Numbering::Numbering(NumberingPlan plan)
    : plan_(std::move(plan)),
      next_package_(plan_.serial_start),
      next_bag_(plan_.serial_start),
      next_dispatch_(plan_.serial_start) {}

std::string Numbering::NextPackage() {
    std::lock_guard lock(mutex_);
    return S10Number(plan_.package_service, next_package_++, plan_.country);
}

std::string Numbering::NextBag(std::string_view subclass, double weight_grams) {
    std::lock_guard lock(mutex_);
    return BagNumber(plan_, subclass, CurrentYear(), next_bag_++, weight_grams);
}

std::string Numbering::NextDispatch() {
    std::lock_guard lock(mutex_);
    return DispatchNumber(plan_, CurrentYear(), next_dispatch_++);
}

}  // namespace bultera::postal_sim
