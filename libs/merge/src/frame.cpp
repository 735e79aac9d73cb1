#include "zorva/merge/frame.h"

#include <cmath>

#include <fmt/format.h>

namespace zorva::merge {

void Frame::orient() {
    image = std::move(image).into_oriented(orientation);
    orientation = base::Orientation::Normal;
}

std::optional<double> exposure_value(const meta::Metadata& metadata) {
    const double t = metadata.exposure_time.value_or(0.0);
    if (!std::isfinite(t) || t <= 0) return std::nullopt;
    const double iso = metadata.iso && *metadata.iso != 0 ? static_cast<double>(*metadata.iso) : 100.0;
    double n = metadata.f_number.value_or(1.0);
    if (!std::isfinite(n) || n <= 0) n = 1.0;
    return std::log2(t * iso / (n * n));
}

std::string MergeError::message() const {
    struct Text {
        std::string operator()(const Cancelled&) const { return "cancelled"; }
        std::string operator()(const ReadPhoto& e) const { return fmt::format("could not read a photo: {}", e.why); }
        std::string operator()(const WriteResult& e) const {
            return fmt::format("could not write the result: {}", e.why);
        }
        std::string operator()(const TooFew& e) const {
            return fmt::format("{} photo(s) selected; at least {} are needed", e.selected, e.needed);
        }
        std::string operator()(const Plain& e) const { return e.message; }
    };
    return std::visit(Text{}, value_);
}

}  // namespace zorva::merge
