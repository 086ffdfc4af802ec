#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace bultera::postal_sim {

// S10 check digit of an eight-digit serial: weights 8 6 4 2 3 5 9 7, then
// 11 - (sum mod 11), where 10 gives 0 and 11 gives 5. Throws
// std::invalid_argument when `serial` is not exactly eight digits.
int S10CheckDigit(std::string_view serial);

// A 13-character item number: two service letters, the serial as eight
// digits, its check digit and the two country letters ("LX000000011UY").
// The serial is taken modulo 100000000.
std::string S10Number(std::string_view service, unsigned long serial, std::string_view country);

// True when `number` has the S10 shape and its check digit is right.
bool IsValidS10(std::string_view number);

// How the simulator forms the numbers it hands out.
struct NumberingPlan {
    std::string country = "UY";                 // last two letters of package numbers
    std::string package_service = "LX";         // first two letters of package numbers
    std::string origin_office = "UYMVDA";       // office of exchange that sends
    std::string destination_office = "BRSAOA";  // office of exchange that receives
    std::string mail_category = "A";            // A: air
    std::string default_subclass = "UX";        // used when a bag names none
    unsigned long serial_start = 1;
};

// Bag number, 29 characters in the manner of a receptacle identifier:
// origin office (6), destination office (6), category (1), subclass (2),
// last digit of the year (1), the bag serial as seven digits (where a
// receptacle identifier holds the dispatch number and receptacle serial),
// "1" (last receptacle of its series), "0" (no registered items) and the
// weight in tenths of a kilogram (4).
std::string BagNumber(const NumberingPlan& plan, std::string_view subclass, int year,
                      unsigned long serial, double weight_grams);

// Dispatch number, 20 characters in the manner of a dispatch identifier:
// origin office (6), destination office (6), category (1), subclass (2),
// last digit of the year (1), the dispatch serial as four digits.
std::string DispatchNumber(const NumberingPlan& plan, int year, unsigned long serial);

// The mail subclass of a bag: the request's value upper-cased when it is
// two letters, otherwise the plan's default.
std::string BagSubclass(const NumberingPlan& plan, std::string_view requested);

// Hands out numbers; one serial per kind, each starting at the plan's
// serial_start, so numbers never repeat within one run. Thread-safe.
class Numbering {
public:
    explicit Numbering(NumberingPlan plan);

    std::string NextPackage();
    std::string NextBag(std::string_view subclass, double weight_grams);
    std::string NextDispatch();

    const NumberingPlan& Plan() const { return plan_; }

private:
    NumberingPlan plan_;
    std::mutex mutex_;
    unsigned long next_package_;
    unsigned long next_bag_;
    unsigned long next_dispatch_;
};

// The current year of the local calendar.
int CurrentYear();

}  // namespace bultera::postal_sim
