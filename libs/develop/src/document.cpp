#include "zorva/develop/document.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "zorva/json/write.h"

namespace zorva::develop::settings {

DevelopSettings::DevelopSettings(const DevelopSettings&) = default;
DevelopSettings::DevelopSettings(DevelopSettings&&) noexcept = default;
DevelopSettings& DevelopSettings::operator=(const DevelopSettings&) = default;
DevelopSettings& DevelopSettings::operator=(DevelopSettings&&) noexcept = default;
DevelopSettings::~DevelopSettings() = default;

DevelopSettings DevelopSettings::defaults() { return {}; }

bool operator==(const DevelopSettings&, const DevelopSettings&) = default;

DevelopSettings DevelopSettings::for_raw(double temp, double tint) {
    DevelopSettings d;
    d.wb.temp = temp;
    d.wb.tint = tint;
    d.detail.sharpen_amount = Detail::RAW_SHARPEN_AMOUNT;
    d.detail.nr_color = Detail::RAW_NR_COLOR;
    return d;
}

nlohmann::json DevelopSettings::to_json() const { return json::to_value(*this); }

DevelopSettings DevelopSettings::json_default() {
    DevelopSettings d;
    d.process.number = ProcessVersion::FIRST;
    return d;
}

}  // namespace zorva::develop::settings

namespace zorva::json {

void Codec<develop::settings::ProcessVersion>::write(Writer& w, const ProcessVersion& v) { w.u64(v.number); }

Result<void> Codec<develop::settings::ProcessVersion>::read(Source& s, ProcessVersion& out) {
    constexpr auto max = std::numeric_limits<std::uint32_t>::max();
    out.number = ProcessVersion::FIRST;
    auto kind = s.kind();
    if (!kind) return fail(kind.error());
    switch (*kind) {
        case Kind::Unsigned: {
            auto v = s.get_u64();
            if (!v) return fail(v.error());
            if (*v <= max) out.number = static_cast<std::uint32_t>(*v);
            return {};
        }
        case Kind::Signed:
        case Kind::Float: {
            auto v = s.get_f64();
            if (!v) return fail(v.error());
            // NaN fails every comparison and so reads as 1, like a fraction or a negative.
            if (std::trunc(*v) == *v && *v >= 0.0 && *v <= static_cast<double>(max))
                out.number = static_cast<std::uint32_t>(*v);
            return {};
        }
        default:
            // Any other kind is left to the source, which skips it.
            return {};
    }
}

}  // namespace zorva::json
