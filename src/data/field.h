#pragma once

#include <optional>
#include <string>

namespace bultera {

// One field of the current row. NULL reads as 0 or an empty text.
class TField {
public:
    TField(std::string name, std::optional<std::string> value)
        : name_(std::move(name)), value_(std::move(value)) {}

    const std::string& FieldName() const { return name_; }
    bool IsNull() const { return !value_; }
    std::string AsString() const { return value_.value_or(std::string{}); }
    int AsInteger() const;
    long long AsLargeInt() const;
    double AsFloat() const;

private:
    std::string name_;
    std::optional<std::string> value_;
};

}  // namespace bultera
