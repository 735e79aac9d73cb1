// What each section body draws: its registered widgets in order, each slider marked when it
// takes no input, under the settings and photo facts that change them.

#include <fmt/format.h>

#include "panels/edit/edit_fixture.h"

namespace zorva::ui::edit_sections {
namespace {

using namespace testing_support::edit_panel;

// Decides which registered names the cases compare. The vignette style buttons come in by the
// shared start of their names, so "button:vignetteStyle-colorPriority" passes while any other
// button is left out. A new kind of widget in a section stays out of every comparison until its
// prefix is added here.
bool prefixed(std::string_view name) {
    for (std::string_view p : {"slider:", "flyout:", "check:", "denoise:", "button:vignetteStyle"})
        if (name.starts_with(p)) return true;
    return false;
}

// The section's widgets, each slider followed by " off" while it takes no input.
std::vector<std::string> body_of(const EditPanel& f, std::string_view id) {
    std::vector<std::string> out;
    bool inside = false;
    for (const auto& e : f.alone_.registry) {
        // The registry is one flat list, so a heading entry switches collecting on or off:
        // `inside` holds from the wanted section's heading to the next entry that starts with
        // "section:". This needs each heading registered before the widgets of its body.
        if (e.name.starts_with("section:")) inside = e.name == fmt::format("section:{}", id);
        // The heading that turns `inside` on is dropped here too, as "section:" is not among the
        // prefixes.
        if (!inside || !prefixed(e.name)) continue;
        std::string shown = e.name;
        // Whether a slider takes input is read from the kit's own widget list, matched by place: a
        // slider widget whose rectangle contains the centre of the registered one. Each disabled
        // match adds its own " off", and a slider without a match is shown as enabled.
        if (e.name.starts_with("slider:"))
            for (const auto& w : f.app.kit().widgets())
                if (w.role == kit::Role::Slider && w.rect.contains(e.rect.center()) && !w.enabled) shown += " off";
        out.push_back(std::move(shown));
    }
    return out;
}

// Builds names in the form body_of gives: "grain.size" with the tail " off" becomes
// "slider:grain.size off". The tail goes on every key of the call, so enabled and disabled sliders
// need separate calls.
std::vector<std::string> sliders(std::initializer_list<std::string_view> keys, std::string_view tail = "") {
    std::vector<std::string> out;
    for (const auto k : keys) out.push_back(fmt::format("slider:{}{}", k, tail));
    return out;
}
// Joins two lists with the left one first, so a chain of + reads in the order the widgets are
// drawn.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Makes a one-element list. Without it, + between two strings would glue their text together
// instead of listing both.
std::vector<std::string> one(std::string s) { return {std::move(s)}; }

const auto LIGHT = sliders({"light.exposure", "light.contrast", "light.highlights", "light.shadows", "light.whites",
                            "light.blacks"});
const auto SDR = sliders({"hdr.sdrBrightness", "hdr.sdrContrast", "hdr.sdrHighlights", "hdr.sdrShadows",
                          "hdr.sdrWhites", "hdr.sdrClarity"});
// Buttons are listed without " off" in any state, since body_of looks up the enabled state of
// sliders alone.
const auto STYLES = std::vector<std::string>{"button:vignetteStyle-highlightPriority", "button:vignetteStyle-colorPriority",
                                             "button:vignetteStyle-paintOverlay"};
const auto NOISE = sliders({"detail.nrLuminance", "detail.nrDetail", "detail.nrContrast", "detail.nrColor",
                            "detail.nrColorDetail", "detail.nrColorSmoothness"});
// The midpoint slider is off because the vignetting amount is 0 in each case that uses this list.
// The open defringe case stores an amount of 10, which turns the midpoint on, so it spells its
// sliders out.
const auto MANUAL = sliders({"optics.distortion", "optics.vignetting"}) + one("slider:optics.vignettingMidpoint off") +
                    one("flyout:defringe");
const auto LENS_CHECKS = std::vector<std::string>{"check:optics.removeCa", "check:optics.lensProfile"};

struct Case {
    const char* name;
    const char* section;
    Kind photo;
    json settings;  // merged into the photo's
    // Both the input and an expected result: the flyouts opened before the frame must be the same
    // ones after it.
    std::vector<std::string> flyouts;
    std::vector<std::string> want;
};

TEST(EditSections, RegisteredWidgetsInOrder) {
    // Neighbouring cases differ in the one fact that changes the body. A vignette amount of 0
    // leaves its four dependent sliders off and -1 turns them on, so a negative amount counts too.
    // With the lens profile setting off, the two profile sliders are absent; with it on but no
    // lens data they are drawn and marked off.
    const Case cases[] = {
        {"light_sdr", "light", Kind::Jpeg, json::object(), {}, LIGHT + one("flyout:curve")},
        {"light_hdr_flyout_closed", "light", Kind::Jpeg, {{"hdr", {{"enabled", true}}}}, {},
         one("check:hdrVisualize") + one("slider:hdr.maxEv") + LIGHT + one("flyout:sdrRendition") + one("flyout:curve")},
        {"light_hdr_flyout_open", "light", Kind::Jpeg, {{"hdr", {{"enabled", true}}}}, {"sdrRendition"},
         one("check:hdrVisualize") + one("slider:hdr.maxEv") + LIGHT + one("flyout:sdrRendition") + SDR +
             one("flyout:curve")},
        {"light_sdr_keeps_an_open_rendition_flyout_hidden", "light", Kind::Jpeg, json::object(), {"sdrRendition"},
         LIGHT + one("flyout:curve")},
        {"effects_vignette_and_grain_0", "effects", Kind::Jpeg, json::object(), {},
         sliders({"effects.texture", "effects.clarity", "effects.dehaze"}) + STYLES + one("slider:vignette.amount") +
             sliders({"vignette.midpoint", "vignette.feather", "vignette.roundness", "vignette.highlights"}, " off") +
             one("slider:grain.amount") + sliders({"grain.size", "grain.roughness"}, " off")},
        {"effects_vignette_minus_1", "effects", Kind::Jpeg, {{"vignette", {{"amount", -1}}}, {"grain", {{"amount", 10}}}}, {},
         sliders({"effects.texture", "effects.clarity", "effects.dehaze"}) + STYLES + one("slider:vignette.amount") +
             sliders({"vignette.midpoint", "vignette.feather", "vignette.roundness", "vignette.highlights"}) +
             one("slider:grain.amount") + sliders({"grain.size", "grain.roughness"})},
        {"detail_sharpening_0_denoise_not_applicable", "detail", Kind::Jpeg, {{"enhance", {{"denoise", 50}}}}, {},
         one("slider:detail.sharpenAmount") +
             sliders({"detail.sharpenRadius", "detail.sharpenDetail", "detail.sharpenMasking"}, " off") +
             one("denoise:enabled") + one("slider:enhance.denoise off") + NOISE},
        {"detail_sharpening_on", "detail", Kind::Jpeg, {{"detail", {{"sharpen_amount", 40}}}}, {},
         sliders({"detail.sharpenAmount", "detail.sharpenRadius", "detail.sharpenDetail", "detail.sharpenMasking"}) +
             one("denoise:enabled") + one("slider:enhance.denoise off") + NOISE},
        {"optics_lens_on_with_lens_data", "optics", Kind::RawWithLens, {{"optics", {{"lens_profile", true}}}}, {},
         LENS_CHECKS + sliders({"optics.profileDistortion", "optics.profileVignetting"}) + MANUAL},
        {"optics_lens_on_without_lens_data", "optics", Kind::Jpeg, {{"optics", {{"lens_profile", true}}}}, {},
         LENS_CHECKS + sliders({"optics.profileDistortion", "optics.profileVignetting"}, " off") + MANUAL},
        {"optics_lens_off_with_lens_data", "optics", Kind::RawWithLens, {{"optics", {{"lens_profile", false}}}}, {},
         LENS_CHECKS + MANUAL},
        {"optics_lens_off_without_lens_data", "optics", Kind::Jpeg, json::object(), {}, LENS_CHECKS + MANUAL},
        {"optics_defringe_open", "optics", Kind::Jpeg, {{"optics", {{"vignetting", 10}}}}, {"defringe"},
         LENS_CHECKS + sliders({"optics.distortion", "optics.vignetting", "optics.vignettingMidpoint"}) +
             one("flyout:defringe") + one("slider:optics.defringePurple") +
             sliders({"optics.defringePurpleHueLo", "optics.defringePurpleHueHi"}, " off") +
             one("slider:optics.defringeGreen") +
             sliders({"optics.defringeGreenHueLo", "optics.defringeGreenHueHi"}, " off") +
             sliders({"optics.caRed", "optics.caBlue"})},
        {"calibration", "calibration", Kind::Jpeg, json::object(), {},
         sliders({"calibration.shadowsTint", "calibration.redHue", "calibration.redSat", "calibration.greenHue",
                  "calibration.greenSat", "calibration.blueHue", "calibration.blueSat"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own panel, so merged settings and open flyouts do not reach the next
        // one.
        EditPanel f({c.photo});
        // Cases with an empty object run no command and show the photo's own settings. A failed
        // merge ends the whole test, not just this case.
        if (!c.settings.empty()) ASSERT_TRUE(f.app.session().execute("develop.merge", {{"settings", c.settings}}));
        // The open sections and flyouts are set before the frame, because body_of reads what that
        // frame registered.
        f.app.state().open_sections = {c.section};
        f.app.state().open_flyouts = c.flyouts;
        f.frame();
        EXPECT_EQ(body_of(f, c.section), c.want);
        // This matters most for the SDR case with "sdrRendition" open: the flyout is not drawn
        // there, yet it must stay in the list.
        EXPECT_EQ(f.app.state().open_flyouts, c.flyouts) << "drawing changes no flyout";
    }
}

TEST(EditSections, EverySliderKeyIsAControlTableKey) {
    EditPanel f({Kind::RawWithLens});
    // HDR and the lens profile are switched on because some sliders are drawn only with them, such
    // as "hdr.maxEv" and "optics.profileDistortion".
    ASSERT_TRUE(f.app.session().execute(
        "develop.merge", {{"settings", {{"hdr", {{"enabled", true}}}, {"optics", {{"lens_profile", true}}},
                                        {"profile", {{"id", "bn.vivid"}}}}}}));
    // Sections and flyouts are opened together so that one frame registers the sliders of them
    // all.
    f.app.state().open_sections = {"light", "color", "effects", "detail", "optics", "calibration"};
    f.app.state().open_flyouts = {"sdrRendition", "curve", "defringe", "mixer", "pointColor", "grading"};
    f.frame();
    const auto names = f.names("slider:");
    // With no names the loop below would check nothing and the test would still pass.
    EXPECT_FALSE(names.empty());
    for (const auto& name : names) {
        // Seven is the length of "slider:", so "slider:light.exposure" leaves "light.exposure".
        const std::string_view key = std::string_view(name).substr(7);
        const auto* spec = develop::controls::find(key);
        // The id is compared as well, so finding a spec that goes by another id is not enough.
        EXPECT_TRUE(spec && spec->id == key) << name;
    }
}

TEST(EditSections, VignetteStylePicksMergeEvenWhenAlreadySelected) {
    EditPanel f;
    f.app.state().open_sections = {"effects"};
    f.frame();
    // The third pick repeats the second, so that style is already selected when it is clicked, and
    // it must still send its merge.
    for (const char* style : {"highlightPriority", "colorPriority", "colorPriority"}) {
        // Emptied before each click, so the count of one below belongs to this click alone.
        f.sent.clear();
        f.click(fmt::format("button:vignetteStyle-{}", style));
        ASSERT_EQ(f.sent.size(), 1u);
        // The whole parameter object is compared, so an extra key such as a label would fail.
        EXPECT_EQ(f.sent[0].params, (json{{"settings", {{"vignette", {{"style", style}}}}}}));
    }
    // Read back from the stored settings, which shows that the merges took effect and were not
    // merely sent.
    EXPECT_EQ(f.stored().vignette().style, develop::settings::VignetteStyle::ColorPriority);
}

TEST(EditSections, CheckBoxesMergeUnderTheirLabels) {
    struct Case {
        const char* check;
        const char* section;
        json settings;
        const char* label;
    };
    const Case cases[] = {
        {"check:optics.removeCa", "optics", {{"optics", {{"remove_ca", true}}}}, "Remove CA"},
        {"check:optics.lensProfile", "optics", {{"optics", {{"lens_profile", true}}}}, "Lens Corrections"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.check);
        // Both cases expect the value true, so each needs a panel in which its box has not been
        // ticked yet.
        EditPanel f;
        f.app.state().open_sections = {c.section};
        f.frame();
        f.click(c.check);
        ASSERT_EQ(f.sent.size(), 1u);
        // The label travels beside the settings in the merge, and the next check finds the same
        // text as the newest undo label.
        EXPECT_EQ(f.sent[0].params, (json{{"settings", c.settings}, {"label", c.label}}));
        EXPECT_EQ(f.undo_labels().back(), c.label);
    }
    EditPanel f;
    f.app.state().open_sections = {"light"};
    // HDR has to be on first, since the light section draws the visualize box only then.
    ASSERT_TRUE(f.app.session().execute("develop.hdr", {{"enabled", true}}));
    f.frame();
    // Leaves only what the click itself sends for the empty check at the end.
    f.sent.clear();
    f.click("check:hdrVisualize");
    EXPECT_TRUE(f.app.state().hdr_visualize) << "straight into the UI state";
    EXPECT_TRUE(f.sent.empty());
}

}  // namespace
}  // namespace zorva::ui::edit_sections
