#pragma once

#include <stdexcept>

namespace bultera {

// Base of every failure the core raises: engine, I/O and service errors.
class BulteraError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace bultera
