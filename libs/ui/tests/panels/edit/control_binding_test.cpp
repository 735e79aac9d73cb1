// Every develop control has a widget and every widget a control: the Edit panel drawn over
// photos and states that bring out each of its rows (raw and JPEG, black and white, HDR, a
// profile with an amount, lens corrections, every flyout, curve channel, grading view, mixer
// band and a point-colour sample), with the tool panels' sliders, against the control table.

#include <set>

#include <fmt/format.h>

#include "panels/edit/edit_fixture.h"
#include "zorva/develop/controls.h"
#include "zorva/ui/panels/edit/tool_sliders.h"
#include "zorva/ui/panels/edit/wheels.h"

namespace zorva::ui::edit_control_binding {
namespace {

using namespace testing_support::edit_panel;
namespace ts = panels::edit::tool_sliders;

// The control keys one frame's widgets bind, failing on a slider registered twice.
std::set<std::string> bound_in_frame(const EditPanel& f, const std::string& state) {
    std::set<std::string> out, sliders;
    for (const auto& e : f.alone_.registry) {
        const std::string_view n = e.name;
        if (n.starts_with("slider:")) {
            const std::string key(n.substr(7));
            EXPECT_TRUE(sliders.insert(key).second) << key << " twice in " << state;
            // The relative white balance sliders set the kelvin and tint.
            out.insert(key == "wb.tempRel" ? "wb.temp" : key == "wb.tintRel" ? "wb.tint" : key);
        } else if (n.starts_with("curveSplit:")) {
            out.insert(std::string(n.substr(11)));
        } else if (n.starts_with("wheel:")) {
            out.insert(fmt::format("grading.{}.hue", n.substr(6)));
            out.insert(fmt::format("grading.{}.sat", n.substr(6)));
        }
    }
    return out;
}

TEST(ControlBinding, EveryControlHasItsWidgetBothWays) {
    struct Base {
        const char* name;
        Kind kind;
        json settings;
    };
    const std::vector<Base> bases{
        {"jpeg", Kind::Jpeg, json::object()},
        {"raw", Kind::RawAbsoluteWb, json::object()},
        {"raw_relative", Kind::RawRelativeWb, json::object()},
        {"black_and_white", Kind::Jpeg, {{"treatment", "bw"}}},
        {"hdr", Kind::RawAbsoluteWb, {{"hdr", {{"enabled", true}}}}},
        {"other_profile", Kind::Jpeg, {{"profile", {{"id", "bn.vivid"}}}}},
        {"lens_corrections", Kind::RawWithLens, {{"optics", {{"lens_profile", true}}}}},
        {"point_colour_sample", Kind::Jpeg, {{"point_colors", json::array({{{"lum", 0.5}, {"chroma", 0.1}, {"hue", 30}}})}}},
    };
    std::set<std::string> bound;
    for (const Base& b : bases) {
        SCOPED_TRACE(b.name);
        EditPanel f({b.kind}, 6000);
        if (!b.settings.empty()) ASSERT_TRUE(f.app.run_typed("develop.merge", {{"settings", b.settings}}));
        f.app.state().open_sections = {"light", "color", "effects", "detail", "optics", "calibration"};
        f.app.state().open_flyouts = {"sdrRendition", "curve", "defringe", "mixer", "pointColor", "grading"};
        const auto draw = [&](const std::string& state) {
            f.frames(2);
            bound.merge(bound_in_frame(f, fmt::format("{} {}", b.name, state)));
        };
        draw("plain");
        for (const std::string_view channel : {"parametric", "master", "red", "green", "blue"}) {
            f.app.state().curve_channel = channel;
            draw(std::string(channel));
        }
        for (const std::string_view view : {"3way", "shadows", "midtones", "highlights", "global"}) {
            f.app.state().grading_mode = view;
            draw(std::string(view));
        }
        for (const auto& band : develop::settings::BAND_KEYS) {
            f.app.state().mixer_mode = band;
            draw(std::string(band));
        }
    }
    // The tool panels' sliders.
    bound.insert(std::string(ts::straighten().spec.id));
    for (const std::string_view key : ts::geometry_keys()) bound.insert(std::string(ts::geometry(key).spec.id));
    for (const auto s : {ts::RedEyeSetting::PupilSize, ts::RedEyeSetting::Darken})
        bound.insert(std::string(ts::red_eye(0, s).spec.id));

    std::set<std::string> table;
    for (const auto& c : develop::controls::CONTROLS) table.insert(std::string(c.id));
    for (const auto& c : develop::controls::INDEXED_CONTROLS) table.insert(std::string(c.id));
    for (const std::string& key : table) EXPECT_TRUE(bound.contains(key)) << key << " has no widget";
    for (const std::string& key : bound) {
        const bool known = table.contains(key) || develop::controls::find(key) != nullptr;
        EXPECT_TRUE(known) << key << " is bound but not a control";
    }
}

}  // namespace
}  // namespace zorva::ui::edit_control_binding
