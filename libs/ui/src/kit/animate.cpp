#include "zorva/ui/kit/animate.h"

#include <algorithm>
#include <cmath>

namespace zorva::ui::kit {

namespace {

struct Glide {
    float from = 0, to = 0;
    double start = 0, duration = 0;

    float at(double now) const {
        if (!(duration > 0)) return to;
        const double t = std::clamp((now - start) / duration, 0.0, 1.0);
        const double eased = t * t * (3 - 2 * t);  // smooth start and stop
        return t >= 1 ? to : static_cast<float>(from + (to - from) * eased);
    }
};

}  // namespace

float animate_value(Context& ctx, Id id, float target, double duration) {
    const double now = ctx.input().time();
    Glide* glide = ctx.get_temp<Glide>(id);
    if (!glide) {
        ctx.insert_temp(id, Glide{target, target, now, 0});
        return target;
    }
    if (glide->to != target) {
        const float current = glide->at(now);
        *glide = Glide{current, target, now, duration};
    }
    const float value = glide->at(now);
    if (value != target) ctx.request_repaint();
    return value;
}

}  // namespace zorva::ui::kit
