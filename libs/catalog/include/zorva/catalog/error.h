#pragma once
// The catalog library's error value: a plain-English message for the user.

#include <string>

namespace zorva::catalog {

struct Error {
    std::string message;
    friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace zorva::catalog
