#pragma once
// Numbers rounded to the decimals they are shown with, as their decimal value reads.

namespace zorva::ui::kit {

// `value` at `decimals` decimals, halves away from zero as the decimal text of `value` reads:
// 0.635 (stored as 0.63499...) gives 0.64, where rounding the binary value gave 0.63. A value
// that overflows when scaled comes back as it was.
double rounded_decimal(double value, int decimals);

}  // namespace zorva::ui::kit
