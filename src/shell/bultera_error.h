#pragma once

#include <stdexcept>
#include <string>

namespace bultera {

// Base of every failure the core raises: engine, I/O and service errors.
class BulteraError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    // The statement that failed, when the failure was the engine's; empty otherwise.
    virtual const std::string& statement() const {
        static const std::string none;
        return none;
    }
};

}  // namespace bultera
