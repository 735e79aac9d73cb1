#pragma once
// How the self-test writes its numbers.

#include <string>

namespace zorva::denoise::cpu {

// Three decimals in exponent form without a plus sign or leading zeros: 1.000e0, 9.876e-1.
std::string exponent3(double value);

}  // namespace zorva::denoise::cpu
