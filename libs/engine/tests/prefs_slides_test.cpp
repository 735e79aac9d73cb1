// The slide layout and overlays of libraries saved while the program kept those records as
// it read them: any object may stand under their keys. Known keys are read, the others passed
// over, and the result is sanitised as the library opens.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "library_samples.h"
#include "zorva/engine/library/prefs.h"
#include "zorva/engine/session.h"

namespace {

using samples::LibraryDir;
using zorva::engine::Session;

// Each case writes a prefs.json with `slideLayout` as its only key, opens it in a new session and
// compares the whole settings record, so a field changed by accident fails as surely as one that
// wasn't read.
TEST(PrefsFile, SlideLayoutsSavedAsHeldJsonOpenWithTheirValues) {
    struct Case {
        const char* name;
        const char* layout;
        // Makes on a default record the changes the case should cause; an empty body means the
        // result must equal the defaults.
        std::function<void(zorva::engine::SlideSettings&)> expect;
    };
    using S = zorva::engine::SlideSettings;
    const std::vector<Case> cases = {
        {"empty", "{}", [](S&) {}},
        {"only unknown keys", R"({"margin": 0.25, "plate": {"on": true}})", [](S&) {}},
        {"known keys among unknown", R"({"zoomToFill": true, "margin": 1, "strokeColor": [1, 2, 3], "aspect": "4:3"})",
         [](S& s) {
             s.zoom_to_fill = true;
             s.stroke_color = {1, 2, 3};
             s.aspect = zorva::slideshow::settings::Aspect::Standard;
         }},
        {"sanitised after reading", R"({"marginTop": 0.9, "shadowAngle": 400, "backgroundImage": 12})",
         [](S& s) {
             // 0.9 is cut to 0.45. The other margins stay at their defaults although `linkMargins`
             // is on by default, so loading doesn't copy one margin to the rest.
             s.margin_top = 0.45;
             // Angles are wrapped by full turns, not cut at a limit: 400 - 360 = 40.
             s.shadow_angle = 40;
             s.background_image = 12;
         }},
    };
    for (const auto& c : cases) {
        LibraryDir dir;
        dir.put("prefs.json", std::string(R"({"slideLayout": )") + c.layout + "}");
        Session s;
        dir.open(s);
        // Unknown keys and values out of range don't count as damage, so no warning may appear.
        EXPECT_EQ(s.library.storage->warnings, std::vector<std::string>{}) << c.name;
        S expected;
        c.expect(expected);
        EXPECT_EQ(s.library.prefs.slide_layout, expected) << c.name;
    }
}

// The same check for `slideOverlays`, whose records nest: keys left out of an inner object or a
// list element must take their defaults too.
TEST(PrefsFile, SlideOverlaysSavedAsHeldJsonOpenWithTheirValues) {
    namespace so = zorva::slideshow::overlay;
    struct Case {
        const char* name;
        const char* overlays;
        std::function<void(so::OverlaySettings&)> expect;
    };
    const std::vector<Case> cases = {
        {"empty", "{}", [](so::OverlaySettings&) {}},
        {"only unknown keys", R"({"plate": true})", [](so::OverlaySettings&) {}},
        {"known keys among unknown",
         R"({"identityPlate": {"enabled": true, "text": "M", "glow": 2}, "texts": [{"text": "{title}"}], "x": 1})",
         [](so::OverlaySettings& s) {
             s.identity_plate.enabled = true;
             s.identity_plate.text = "M";
             // A default text is added first, since the file gives just `text` and the other
             // fields must match a default element.
             s.texts.emplace_back();
             s.texts[0].text = "{title}";
         }},
        {"sanitised after reading", R"({"ratingStars": {"size": 1}, "texts": [{"shadow": {"angle": 190}}]})",
         [](so::OverlaySettings& s) {
             s.rating_stars.size = 0.15;
             s.texts.emplace_back();
             // 190 - 360 = -170: the wrapped range has negative angles, and sanitising reaches
             // into the elements of `texts`.
             s.texts[0].shadow.angle = -170;
         }},
    };
    for (const auto& c : cases) {
        LibraryDir dir;
        dir.put("prefs.json", std::string(R"({"slideOverlays": )") + c.overlays + "}");
        Session s;
        dir.open(s);
        EXPECT_EQ(s.library.storage->warnings, std::vector<std::string>{}) << c.name;
        so::OverlaySettings expected;
        c.expect(expected);
        EXPECT_EQ(s.library.prefs.slide_overlays, expected) << c.name;
    }
}

}  // namespace
