// The library's import defaults: the preset chosen for a photo, and what a new photo gets.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/session.h"
#include "zorva/json/read.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"

namespace {

namespace zi = zorva::engine::import;
namespace zm = zorva::catalog::model;
using zorva::engine::Session;

// Checks the import defaults in three steps: the preset picked for a camera, the JSON form, and
// the effect on a photo. The first two work on plain ImportDefaults values. For the third,
// with_library_defaults fills a session's preferences and presets, new_photo builds the incoming
// photo, and apply_import_defaults changes that photo in place. Each table row builds its own
// values, so no row sees what an earlier one changed.
zi::ImportDefaults defaults_with_presets() {
    zi::ImportDefaults d;
    d.raw_preset = "raw";
    d.other_preset = "other";
    // The two Canon entries differ only in letter case and in preset, so getting "canon" rather
    // than "second" proves that the first match wins.
    d.cameras = {{"Nikon D70", std::nullopt}, {"Canon EOS 40D", "canon"}, {"canon eos 40d", "second"}};
    return d;
}

// The kind is decided first: an image takes other_preset even when its camera has an entry. A raw
// looks at the cameras only with per_camera set, and falls back to raw_preset when no entry
// matches.
TEST(ImportDefaults, PresetForAPhoto) {
    struct Case {
        const char* what;
        bool per_camera;
        bool raw;
        const char* camera;
        // Empty means no preset at all: "nikon d70" matches an entry without one, and that match
        // must not fall back to "raw".
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"an image that is not raw", true, false, "Canon EOS 40D", "other"},
        {"a raw without per-camera presets", false, true, "Canon EOS 40D", "raw"},
        {"the first camera entry, in any case", true, true, "CANON EOS 40D", "canon"},
        {"an entry without a preset is no preset", true, true, "nikon d70", std::nullopt},
        {"no entry for the camera", true, true, "Sony A7", "raw"},
        {"no camera named", true, true, "", "raw"},
    };
    for (const auto& c : cases) {
        auto d = defaults_with_presets();
        d.per_camera = c.per_camera;
        EXPECT_EQ(d.preset_for(c.raw, c.camera), c.want) << c.what;
    }
}

// Keys absent from the text keep their default values, so an object holding one key equals a
// default value with that one field changed.
TEST(ImportDefaults, JsonReadsWhatIsThereAndWritesEveryKey) {
    const auto only_flag = zorva::json::from_text<zi::ImportDefaults>(R"({"perCamera": true})");
    ASSERT_TRUE(only_flag);
    zi::ImportDefaults want;
    want.per_camera = true;
    EXPECT_EQ(*only_flag, want);
    // A value of the wrong type fails the whole read instead of leaving the flag at false.
    EXPECT_FALSE(zorva::json::from_text<zi::ImportDefaults>(R"({"perCamera": "yes"})"));
    // Unset optionals are written as null and not left out. Both sides are compared as JSON
    // values, so the spacing of the text does not matter.
    EXPECT_EQ(zorva::json::to_value(zi::ImportDefaults{}),
              zorva::json::parse_text(R"({"rawPreset": null, "perCamera": false, "cameras": [], "otherPreset": null,
                 "copyright": "", "creator": "", "metadataPreset": null, "autoFolder": null, "autoCopy": false,
                 "autoAlbum": null, "showOnCard": false})"));
}

struct Given {
    zm::MediaKind kind = zm::MediaKind::Raw;
    bool preview_only = false;
    std::string copyright;
    const char* preset = "warm";  // the id the defaults name for raws
};

zm::Photo new_photo(const Given& g) {
    auto p = samples::photo(1);
    p.kind = g.kind;
    p.format = g.kind == zm::MediaKind::Raw ? "NEF" : "JPG";
    p.meta.camera = "Nikon D70";
    p.meta.copyright = g.copyright;
    if (g.preview_only) p.set_preview_only("no raw data");
    return p;
}

// The preset id need not exist in the library: "gone" is passed to test exactly that.
Session with_library_defaults(const char* raw_preset) {
    Session s;
    auto& d = s.library.prefs.import_defaults;
    d.raw_preset = raw_preset;
    d.other_preset = "cool";
    // The outer spaces must be trimmed on the way, as the rows expect "© Ann".
    d.copyright = "  © Ann  ";
    d.creator = "Ann";
    d.metadata_preset = "studio";
    s.library.prefs.metadata_presets.push_back({"Studio", nlohmann::json{{"city", "Oslo"}}});
    zorva::develop::presets::Preset warm;
    warm.id = "warm";
    warm.name = "Warm";
    warm.settings = nlohmann::json{{"light", {{"exposure", 0.5}}}};
    // The copy keeps the name "Warm", so only the id tells these presets apart. The opposite
    // exposures, 0.5 and -0.5, show which one was applied.
    zorva::develop::presets::Preset cool = warm;
    cool.id = "cool";
    cool.settings = nlohmann::json{{"light", {{"exposure", -0.5}}}};
    zorva::develop::presets::Preset nothing = warm;
    nothing.id = "nothing";
    nothing.settings = nlohmann::json::object();
    s.library.presets.presets = {warm, cool, nothing};
    return s;
}

TEST(ImportDefaults, ANewPhotoGetsWhatItLacks) {
    struct Case {
        const char* what;
        Given given;
        std::optional<double> exposure;  // of the import look; none: no import look
        std::string copyright;
    };
    const Case cases[] = {
        {"a raw gets the raw preset and the rights", {}, 0.5, "© Ann"},
        {"a raw shown from its preview counts as an image", {zm::MediaKind::Raw, true}, -0.5, "© Ann"},
        {"an image gets the other preset", {zm::MediaKind::Image}, -0.5, "© Ann"},
        {"its own copyright stays", {zm::MediaKind::Raw, false, "© Bo"}, 0.5, "© Bo"},
        {"a copyright of spaces is none", {zm::MediaKind::Raw, false, "   "}, 0.5, "© Ann"},
        {"a preset that changes nothing leaves no import look", {zm::MediaKind::Raw, false, "", "nothing"}, std::nullopt,
         "© Ann"},
        {"a preset id that names nothing", {zm::MediaKind::Raw, false, "", "gone"}, std::nullopt, "© Ann"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Session s = with_library_defaults(c.given.preset);
        auto photo = new_photo(c.given);
        zi::apply_import_defaults(s, photo);
        EXPECT_EQ(photo.meta.copyright, c.copyright);
        EXPECT_EQ(photo.meta.creator, "Ann");
        EXPECT_EQ(photo.meta.city, "Oslo") << "the metadata preset, by name in any case";
        if (c.exposure) {
            // Must stop the test here when there is no look, as the next lines dereference it.
            ASSERT_TRUE(photo.import_look);
            EXPECT_DOUBLE_EQ((*photo.import_look)->light.exposure, *c.exposure);
            EXPECT_EQ(*photo.develop, **photo.import_look);
            EXPECT_EQ(photo.import_defaults(), **photo.import_look);
        } else {
            // Without an import look the photo still has develop settings: those of its camera.
            EXPECT_FALSE(photo.import_look);
            EXPECT_EQ(*photo.develop, photo.camera_defaults());
        }
    }
}

}  // namespace
