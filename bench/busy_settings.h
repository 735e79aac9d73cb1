// The busy develop settings the pipeline benchmarks share: a raw photo's starting settings
// with four radial masks (exposure, saturation, tint, clarity), tone curves, colour grading
// and grain.
#pragma once

#include <cstdint>

#include "zorva/develop/document.h"

namespace bench {

inline zorva::develop::settings::DevelopSettings busy() {
    using namespace zorva::develop::settings;
    DevelopSettings d = DevelopSettings::for_raw(5200, 4);
    const auto radial = [](double x, double y, double r) {
        RadialShape s;
        s.center = {x, y};
        s.rx = s.ry = r;
        s.feather = 60;
        MaskComponent c;
        c.shape = MaskShape{s};
        Mask m;
        m.components.push_back(c);
        return m;
    };
    Mask a = radial(0.3, 0.4, 0.2), b = radial(0.7, 0.5, 0.25), c = radial(0.5, 0.7, 0.3), e = radial(0.4, 0.3, 0.15);
    a.adjust.exposure = 0.7;
    b.adjust.saturation = -40;
    c.adjust.color_hue = 30;
    c.adjust.color_sat = 40;
    e.adjust.clarity = 30;
    std::uint32_t id = 1;
    for (Mask* m : {&a, &b, &c, &e}) {
        m->id = id++;
        d.masks.push_back(*m);
    }
    d.curve.lights = 25;
    d.curve.master = {{0, 0.02}, {0.5, 0.52}, {1, 0.98}};
    d.curve.red = {{0, 0}, {0.5, 0.55}, {1, 1}};
    d.grading().shadows = {220, 30, 0};
    d.grading().highlights = {40, 25, 5};
    d.grain().amount = 30;
    d.grain().seed = 3;
    return d;
}

}  // namespace bench
