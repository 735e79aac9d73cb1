#include "zorva/ui/kit/central_clear.h"

#include "zorva/ui/kit/id.h"

namespace zorva::ui {
namespace {

struct LeftToClear {
    std::uint64_t pass = 0;
    std::optional<kit::Color32> colour;
};

kit::Id key() { return kit::Id::of("central-background-left-to-clear"); }

}  // namespace

void leave_background_to_clear(kit::Context& ctx, std::optional<kit::Color32> colour) {
    ctx.insert_temp(key(), LeftToClear{ctx.pass(), colour});
}

std::optional<kit::Color32> background_left_to_clear(const kit::Context& ctx) {
    const auto* left = ctx.get_temp<LeftToClear>(key());
    return left && left->pass == ctx.pass() ? left->colour : std::nullopt;
}

std::array<float, 4> clear_colour(const kit::Context& ctx, std::array<float, 4> otherwise) {
    const auto c = background_left_to_clear(ctx);
    if (!c) return otherwise;
    return {static_cast<float>(c->r) / 255.0f, static_cast<float>(c->g) / 255.0f, static_cast<float>(c->b) / 255.0f, 1.0f};
}

}  // namespace zorva::ui
