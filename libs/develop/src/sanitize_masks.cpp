/*
 * Repairs the masks of a document in place: first each mask's own numbers and adjustments, then
 * its components, with the repair chosen by the shape each one holds. Lists are cut before their
 * entries are visited, so what is dropped costs no work and no budget. Brush strokes are counted
 * across the whole document, which makes the order of masks and components matter: earlier ones
 * are served first.
 */
#include "sanitize_masks.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "sanitize_support.h"
#include "zorva/develop/sanitize.h"

namespace zorva::develop::sanitize::detail {

namespace {

using namespace settings;

// Every value outside its range is clamped, and a non-finite one falls back to 0, except the
// amount, which falls back to 100.
void adjustments(LocalAdjustments& a) {
    for (double* v : {&a.temp, &a.tint, &a.contrast, &a.highlights, &a.shadows, &a.whites, &a.blacks, &a.texture,
                      &a.clarity, &a.dehaze, &a.hue, &a.saturation, &a.sharpness, &a.noise, &a.moire, &a.defringe})
        repair(*v, -100.0, 100.0, 0.0);
    repair(a.exposure, -5.0, 5.0, 0.0);
    repair(a.color_hue, -3600.0, 3600.0, 0.0);
    repair(a.color_sat, 0.0, 100.0, 0.0);
    repair(a.amount, 0.0, 200.0, 100.0);
}

void edge(double& e) { repair(e, -100.0, 100.0, 0.0); }

// Whether the repairs below would leave the stroke as it is.
bool sound(const BrushStroke& st) {
    // These limits must match those in the brush repair below. A wider one here would let a bad
    // stroke through; a narrower one would send good strokes to edit() and end their sharing for
    // nothing.
    const auto within = [](double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; };
    return st.points.size() <= MAX_PATH_POINTS &&
           std::all_of(st.points.begin(), st.points.end(),
                       [&](const geom::Point& p) {
                           return within(p.x, -PATH_LIMIT, PATH_LIMIT) && within(p.y, -PATH_LIMIT, PATH_LIMIT);
                       }) &&
           within(st.size, 0.001, 0.5) && within(st.feather, 0.0, 100.0) && within(st.flow, 0.0, 100.0) &&
           within(st.density, 0.0, 100.0);
}

// Repairs one shape; `strokes_left` is the document's remaining brush stroke budget.
struct ShapeRepair {
    // A reference, because a new ShapeRepair is made for each component and the count has to carry
    // over to the next.
    std::size_t& strokes_left;

    void operator()(BrushShape& s) const {
        // With 10 strokes left, a shape with 6 leaves 4, a second with 6 is cut to 4, and later
        // brush shapes lose all their strokes.
        if (s.strokes.size() >= strokes_left) {
            s.strokes.resize(strokes_left);
            strokes_left = 0;
        } else {
            strokes_left -= s.strokes.size();
        }
        // A sound stroke is left alone, so the documents that share it go on sharing it.
        for (std::size_t i = 0; i < s.strokes.size(); ++i) {
            if (sound(s.strokes[i])) continue;
            auto& st = s.strokes.edit(i);
            path(st.points, MAX_PATH_POINTS);
            repair(st.size, 0.001, 0.5, 0.03);
            repair(st.feather, 0.0, 100.0, 50.0);
            repair(st.flow, 0.0, 100.0, 100.0);
            repair(st.density, 0.0, 100.0, 100.0);
        }
    }
    // The two fallbacks differ, so a gradient whose ends were both non-finite still has a length
    // and a direction.
    void operator()(LinearShape& s) const {
        repair_point(s.start, PATH_LIMIT, {0.5, 0.25});
        repair_point(s.end, PATH_LIMIT, {0.5, 0.6});
    }
    void operator()(RadialShape& s) const {
        repair_point(s.center, PATH_LIMIT, {0.5, 0.5});
        repair(s.rx, 0.0001, 10.0, 0.22);
        repair(s.ry, 0.0001, 10.0, 0.16);
        repair(s.angle, -3600.0, 3600.0, 0.0);
        repair(s.feather, 0.0, 100.0, 50.0);
    }
    void operator()(ColorRangeShape& s) const {
        // A sample with one bad component is removed, as the other two don't make a colour; this
        // comes before the cut so that it takes no place.
        std::erase_if(s.samples, [](const auto& lab) {
            return !std::isfinite(lab[0]) || !std::isfinite(lab[1]) || !std::isfinite(lab[2]);
        });
        keep_first(s.samples, MAX_COLOR_SAMPLES);
        repair(s.refine, 0.0, 100.0, 50.0);
    }
    void operator()(LuminanceRangeShape& s) const {
        repair(s.lo, 0.0, 1.0, 0.6);
        repair(s.hi, 0.0, 1.0, 1.0);
        repair(s.lo_feather, 0.0, 1.0, 0.1);
        repair(s.hi_feather, 0.0, 1.0, 0.1);
    }
    // No range is imposed on finite values here, unlike the luminance range above.
    void operator()(DepthRangeShape& s) const {
        replace_non_finite(s.lo, 0.0);
        replace_non_finite(s.hi, 0.0);
        replace_non_finite(s.feather, 0.0);
    }
    void operator()(SubjectShape& s) const {
        path(s.hint, MAX_HINTS);
        edge(s.edge);
    }
    // The cast picks the SubjectShape overload; without it the call would come straight back to
    // this one.
    void operator()(BackgroundShape& s) const { (*this)(static_cast<SubjectShape&>(s)); }
    void operator()(ObjectShape& s) const {
        path(s.hint, MAX_HINTS);
        path(s.exclude, MAX_HINTS);
        edge(s.edge);
    }
    void operator()(PromptShape& s) const {
        // The new length is worked out before the text is shortened, and only the end of the text
        // is cut off.
        s.text.resize(PromptShape::text_within_limit(s.text).size());
        edge(s.edge);
    }
    void operator()(PeopleShape& s) const { keep_first(s.parts, MAX_PEOPLE_PARTS); }
    // Nothing to repair, but std::visit needs an overload for every shape.
    void operator()(SkyShape&) const {}
    void operator()(LandscapeShape&) const {}
};

}  // namespace

void repair_masks(std::vector<Mask>& masks) {
    keep_first(masks, MAX_MASKS);
    // Declared outside the loop, so the masks share one budget instead of each starting afresh.
    std::size_t strokes_left = MAX_STROKES;
    for (auto& m : masks) {
        keep_first(m.components, MAX_COMPONENTS);
        repair(m.refine, 0.0, 100.0, 0.0);
        adjustments(m.adjust);
        for (auto& c : m.components) std::visit(ShapeRepair{strokes_left}, c.shape.value);
    }
}

}  // namespace zorva::develop::sanitize::detail
