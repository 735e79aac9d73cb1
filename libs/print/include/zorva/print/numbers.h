#pragma once
// Numbers as print messages show them.

#include <string>
#include <string_view>

#include "zorva/print/error.h"

namespace zorva::print {

// The shortest decimal that reads back to the same value, without exponent or a trailing
// ".0": 0.1, 60, 0.05.
std::string number_text(double v);

// Exactly two decimals: "9.00".
std::string two_decimals(double v);

// "{name} must be a number from {min} to {max}", an invalid value.
PrintError range_error(std::string_view name, double min, double max);

// Whether v is finite and lies in min to max, both included.
bool in_range(double v, double min, double max);

}  // namespace zorva::print
