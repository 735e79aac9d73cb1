#include "zorva/develop/document.h"

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "zorva/json/write.h"

namespace zorva::develop::settings {

namespace {

// The block every document made by share() holds while its rare sections are at their
// defaults. Never written: such documents exist only behind handles to const.
const std::shared_ptr<RareSections>& default_rare_sections() {
    static const auto block = std::make_shared<RareSections>();
    return block;
}

}  // namespace

bool operator==(const RareSections&, const RareSections&) = default;
bool operator==(const InlineSections&, const InlineSections&) = default;

DevelopSettings::DevelopSettings(Key, InlineSections sections, std::shared_ptr<RareSections> rare)
    : InlineSections(std::move(sections)),
      rare_(std::move(rare)),
      hdr(rare_->hdr),
      mixer(rare_->mixer),
      point_colors(rare_->point_colors),
      bw_mix(rare_->bw_mix),
      grading(rare_->grading),
      vignette(rare_->vignette),
      grain(rare_->grain),
      optics(rare_->optics),
      geometry(rare_->geometry),
      red_eye(rare_->red_eye),
      lens_blur(rare_->lens_blur),
      enhance(rare_->enhance),
      calibration(rare_->calibration),
      disabled_sections(rare_->disabled_sections) {}

DevelopSettings::DevelopSettings() : DevelopSettings(Key{}, InlineSections{}, std::make_shared<RareSections>()) {}

DevelopSettings::DevelopSettings(const DevelopSettings& other)
    : DevelopSettings(Key{}, static_cast<const InlineSections&>(other), std::make_shared<RareSections>(*other.rare_)) {}

// Allocates: a failure here ends the process, as running out of memory does anywhere.
DevelopSettings::DevelopSettings(DevelopSettings&& other) noexcept
    : DevelopSettings(Key{}, static_cast<InlineSections&&>(other), std::make_shared<RareSections>(std::move(*other.rare_))) {}

DevelopSettings& DevelopSettings::operator=(const DevelopSettings& other) {
    if (this == &other) return *this;
    static_cast<InlineSections&>(*this) = other;
    *rare_ = *other.rare_;
    return *this;
}

DevelopSettings& DevelopSettings::operator=(DevelopSettings&& other) noexcept {
    if (this == &other) return *this;
    static_cast<InlineSections&>(*this) = std::move(other);
    *rare_ = std::move(*other.rare_);
    return *this;
}

DevelopSettings::~DevelopSettings() = default;

SettingsHandle DevelopSettings::share(DevelopSettings doc) {
    auto rare = identical(*doc.rare_, *default_rare_sections()) ? default_rare_sections() : doc.rare_;
    // The document moved from keeps its block; the one made here takes `rare`.
    return std::make_shared<const DevelopSettings>(Key{}, static_cast<InlineSections&&>(doc), std::move(rare));
}

bool DevelopSettings::shares_rare_sections() const { return rare_ == default_rare_sections(); }

DevelopSettings DevelopSettings::defaults() { return {}; }

bool operator==(const DevelopSettings& a, const DevelopSettings& b) {
    return static_cast<const InlineSections&>(a) == static_cast<const InlineSections&>(b) &&
           (a.rare_ == b.rare_ || *a.rare_ == *b.rare_);
}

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
