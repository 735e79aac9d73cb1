#include "zorva/ui/kit/decimal.h"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace zorva::ui::kit {

double rounded_decimal(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    if (!std::isfinite(scaled)) return value;
    // Fifteen significant digits hold the decimal value without the binary number's or the
    // product's last-bit error: a half is exactly one there.
    const double decimal = std::strtod(fmt::format("{:.15g}", scaled).c_str(), nullptr);
    return std::round(decimal) / scale;
}

}  // namespace zorva::ui::kit
