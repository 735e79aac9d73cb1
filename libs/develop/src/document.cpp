#include "zorva/develop/document.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "zorva/json/write.h"

namespace zorva::develop::settings {

namespace {

// The block every document at its defaults holds. Never written: a document writes only a
// block it holds alone, and this one the function holds too.
const std::shared_ptr<RareSections>& default_rare_sections() {
    static const auto block = std::make_shared<RareSections>();
    return block;
}

}  // namespace

bool operator==(const RareSections&, const RareSections&) = default;
bool operator==(const InlineSections&, const InlineSections&) = default;

RareSections& DevelopSettings::own() {
    // Held by no other document, no other thread can reach the block; the fence orders this
    // document's writes after every read made through a document that since let it go.
    if (rare_.use_count() == 1 && rare_ != default_rare_sections()) {
        std::atomic_thread_fence(std::memory_order_acquire);
        return *rare_;
    }
    rare_ = std::make_shared<RareSections>(*rare_);
    return *rare_;
}

DevelopSettings::DevelopSettings() : rare_(default_rare_sections()) {}

DevelopSettings::DevelopSettings(const DevelopSettings& other) = default;

DevelopSettings::DevelopSettings(DevelopSettings&& other) noexcept
    : InlineSections(static_cast<InlineSections&&>(other)),
      rare_(std::exchange(other.rare_, default_rare_sections())) {}

DevelopSettings& DevelopSettings::operator=(const DevelopSettings& other) = default;

DevelopSettings& DevelopSettings::operator=(DevelopSettings&& other) noexcept {
    if (this == &other) return *this;
    static_cast<InlineSections&>(*this) = static_cast<InlineSections&&>(other);
    rare_ = std::exchange(other.rare_, default_rare_sections());
    return *this;
}

DevelopSettings::~DevelopSettings() = default;

SettingsHandle DevelopSettings::share(DevelopSettings doc) {
    const auto& shared = default_rare_sections();
    if (doc.rare_ != shared && identical(*doc.rare_, *shared)) doc.rare_ = shared;
    return std::make_shared<const DevelopSettings>(std::move(doc));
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
