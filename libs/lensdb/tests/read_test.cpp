// What a lensfun document becomes: cameras, lens profiles, calibration entries and the
// defaults that stand in for missing or invalid values.

#include <gtest/gtest.h>

#include <string>

#include "zorva/lensdb/lensdb.h"

namespace {

using namespace zorva::lensdb;
using model::Distortion;
using model::Tca;

// Wraps `body` in a database element and parses it. A failure is recorded with EXPECT, because
// ASSERT needs a function returning void, and an empty database is returned so that the caller's
// own size check fails instead of a bad dereference.
LensDb parse_ok(const std::string& body) {
    auto db = LensDb::parse("<?xml version=\"1.0\"?>\n<lensdatabase version=\"1\">" + body + "</lensdatabase>");
    EXPECT_TRUE(db) << db.error().message();
    return db ? std::move(*db) : LensDb{};
}

// A lens with one calibration holding `entries`.
std::string lens(const std::string& entries, const std::string& extra = "") {
    // `extra` lands beside the maker and mount, at the level of the lens, while `entries` go
    // inside its single calibration.
    return "<lens><maker>Canon</maker><model>Canon EF 50mm f/1.8</model><mount>Canon EF</mount>" + extra +
           "<calibration>" + entries + "</calibration></lens>";
}

// Eight cameras go in and five come out: those with no maker, a blank maker or an empty model are
// dropped. Indexes 2, 3 and 4 are therefore Tiny, Words and Edge.
TEST(ReadCameras, FieldsAndDefaults) {
    const LensDb db = parse_ok(
        "<camera><maker> Nikon Corporation </maker><maker lang=\"en\">Nikon</maker><model>Nikon D750</model>"
        "<model lang=\"en\">D750</model><mount>Nikon F AF</mount><cropfactor>1</cropfactor></camera>"
        "<camera><maker>Sony</maker><model>ILCE-6000</model><cropfactor> 1.534 </cropfactor></camera>"
        "<camera><model>No maker</model></camera>"
        "<camera><maker> </maker><model>Empty maker</model></camera>"
        "<camera><maker>X</maker><model></model></camera>"
        "<camera><maker>Tiny</maker><model>T</model><cropfactor>0.01</cropfactor></camera>"
        "<camera><maker>Words</maker><model>W</model><cropfactor>abc</cropfactor></camera>"
        "<camera><maker>Edge</maker><model>E</model><cropfactor>20</cropfactor></camera>");
    ASSERT_EQ(db.cameras.size(), 5u);
    // The first maker and model win over the later ones with a `lang` attribute, and blanks around
    // the text are trimmed.
    EXPECT_EQ(db.cameras[0], (Camera{"Nikon Corporation", "Nikon D750", "Nikon F AF", 1.0}));
    // A missing mount leaves an empty string and does not cost the camera its place.
    EXPECT_EQ(db.cameras[1], (Camera{"Sony", "ILCE-6000", "", 1.534}));
    // A crop factor that is too small (0.01) or not a number ("abc") becomes 1.0 and the camera is
    // kept; 20 is still accepted.
    EXPECT_EQ(db.cameras[2].crop_factor, 1.0);
    EXPECT_EQ(db.cameras[3].crop_factor, 1.0);
    EXPECT_EQ(db.cameras[4].crop_factor, 20.0);
}

// Unlike a camera, a lens keeps all its names and mounts, in document order. Blank ones are left
// out: the `<model> </model>` and the `<mount/>` leave no empty strings behind.
TEST(ReadLenses, NamesMountsTypeAndAspect) {
    const LensDb db = parse_ok(
        "<lens><maker>Sony</maker><model>E 18-55mm f/3.5-5.6 OSS</model><model lang=\"de\">E 18-55 mm</model>"
        "<model> </model><mount>Sony E</mount><mount/><mount>Sony E2</mount><cropfactor>1.534</cropfactor>"
        "<aspect-ratio>2:3</aspect-ratio><type>Rectilinear</type>"
        "<calibration><distortion model=\"poly3\" focal=\"18\" k1=\"-0.01\"/></calibration></lens>"
        "<lens><maker>Samyang</maker><model>8mm</model><type>fisheye</type><aspect-ratio>12</aspect-ratio>"
        "<calibration><distortion model=\"poly3\" focal=\"8\"/></calibration></lens>"
        "<lens><maker>Empty type</maker><model>L</model><type> </type>"
        "<calibration><distortion model=\"poly3\" focal=\"8\"/></calibration></lens>");
    ASSERT_EQ(db.lenses.size(), 3u);
    const Profile& p = db.lenses[0];
    EXPECT_EQ(p.maker, "Sony");
    EXPECT_EQ(p.models, (std::vector<std::string>{"E 18-55mm f/3.5-5.6 OSS", "E 18-55 mm"}));
    EXPECT_EQ(p.mounts, (std::vector<std::string>{"Sony E", "Sony E2"}));
    EXPECT_EQ(p.crop_factor, 1.534);
    // "2:3" gives the same value as "3:2", because the aspect is the long side over the short one:
    // 2/3 is below 1 and is turned over to 1.5.
    EXPECT_EQ(p.aspect, 1.5);
    EXPECT_TRUE(p.rectilinear);
    EXPECT_FALSE(db.lenses[1].rectilinear);
    EXPECT_EQ(db.lenses[1].aspect, 1.5);  // 12 is out of range
    EXPECT_EQ(db.lenses[1].crop_factor, 1.0);
    // A blank type counts as no type at all, and the lens is taken to be rectilinear.
    EXPECT_TRUE(db.lenses[2].rectilinear);
}

TEST(ReadLenses, LensesThatYieldNothing) {
    // A valid calibration, so the first two lenses can fail only for the name they lack.
    const std::string cal = "<calibration><distortion model=\"poly3\" focal=\"18\"/></calibration>";
    const LensDb db = parse_ok("<lens><model>M</model>" + cal + "</lens>" +               // no maker
                               "<lens><maker>A</maker><model> </model>" + cal + "</lens>" +  // no model
                               "<lens><maker>A</maker><model>M</model></lens>" +             // no calibration
                               lens("<real-focal-length focal=\"18\" real-focal=\"17\"/><distortion model=\"x\" focal=\"18\"/>"));
    // The fourth lens has its names and a calibration, but neither entry is usable: one is not a
    // correction that is read, the other has an unknown model. A calibration left without entries
    // makes no profile.
    EXPECT_TRUE(db.lenses.empty());
}

// One lens with four calibrations gives three profiles, each with its own crop factor and aspect;
// the last calibration holds nothing known and is dropped.
TEST(ReadLenses, EveryCalibrationIsAProfileWithItsOverrides) {
    const LensDb db = parse_ok(
        "<lens><maker>Canon</maker><model>EF 50mm</model><cropfactor>1.6</cropfactor><aspect-ratio>4:3</aspect-ratio>"
        "<calibration cropfactor=\"1\" aspect-ratio=\"3:2\"><tca model=\"linear\" focal=\"50\"/></calibration>"
        "<calibration cropfactor=\"99\" aspect-ratio=\"11\"><tca model=\"linear\" focal=\"50\"/></calibration>"
        "<calibration><vignetting model=\"pa\" focal=\"50\" aperture=\"2\"/></calibration>"
        "<calibration><other/></calibration></lens>");
    ASSERT_EQ(db.lenses.size(), 3u);
    EXPECT_EQ(db.lenses[0].crop_factor, 1.0);
    EXPECT_EQ(db.lenses[0].aspect, 1.5);
    // An override out of range (99, and 11 for the aspect) falls back to the lens's own 1.6 and
    // 4:3, not to the general defaults of 1.0 and 1.5.
    EXPECT_EQ(db.lenses[1].crop_factor, 1.6);
    EXPECT_DOUBLE_EQ(db.lenses[1].aspect, 4.0 / 3.0);
    EXPECT_EQ(db.lenses[2].vignetting.size(), 1u);
}

// The distortion entries are written as 70, 24, 35, 24 so that sorting has work to do, with two of
// equal focal length to show that ties keep their order.
TEST(ReadEntries, ModelsCoefficientsAndDefaults) {
    const LensDb db = parse_ok(lens(
        "<distortion model=\"ptlens\" focal=\"70\" a=\"0.01\" b=\"bad\" c=\"inf\"/>"
        "<distortion model=\" poly5 \" focal=\" 24 \" k1=\"-0.1\" k2=\"+0.02\"/>"
        "<distortion model=\"poly3\" focal=\"35\" k1=\"1e-3\"/>"
        "<distortion model=\"poly3\" focal=\"24\" k1=\"0.5\"/>"
        "<tca model=\"poly3\" focal=\"50\" vr=\"1.0002\" cb=\"0.1\" bb=\"nan\"/>"
        "<tca model=\"linear\" focal=\"18\" kb=\"0.999\"/>"
        "<vignetting model=\"pa\" focal=\"50\" aperture=\"1.8\" distance=\"10\" k1=\"-0.5\" k2=\"0.2\" k3=\"-0.1\"/>"
        "<vignetting model=\"pa\" focal=\"50\" aperture=\"4\" distance=\"0\"/>"
        "<vignetting model=\"pa\" focal=\"50\" aperture=\"8\" distance=\"1e6\"/>"));
    ASSERT_EQ(db.lenses.size(), 1u);
    const Profile& p = db.lenses[0];
    // By focal length, entries of one focal length in document order.
    ASSERT_EQ(p.distortion.size(), 4u);
    // Blanks around the model and the focal length are trimmed, and a leading plus sign is
    // accepted in "+0.02".
    EXPECT_EQ(p.distortion[0], (FocalDistortion{24, {Distortion::Poly5{-0.1, 0.02}}}));
    EXPECT_EQ(p.distortion[1], (FocalDistortion{24, {Distortion::Poly3{0.5}}}));
    EXPECT_EQ(p.distortion[2], (FocalDistortion{35, {Distortion::Poly3{1e-3}}}));
    // A coefficient that is no finite number ("bad", "inf") becomes 0, and the entry itself is
    // kept.
    EXPECT_EQ(p.distortion[3], (FocalDistortion{70, {Distortion::PtLens{0.01, 0, 0}}}));
    ASSERT_EQ(p.tca.size(), 2u);
    // The missing factor is 1, not 0: a scale of 1 leaves the channel as it is.
    EXPECT_EQ(p.tca[0], (FocalTca{18, {Tca::Linear{1, 0.999}}}));
    // The first two values are scales and default to 1, the others to 0. The "nan" is treated like
    // a missing value.
    EXPECT_EQ(p.tca[1], (FocalTca{50, {Tca::Poly3{1.0002, 1, 0, 0.1, 0, 0}}}));
    ASSERT_EQ(p.vignetting.size(), 3u);
    EXPECT_EQ(p.vignetting[0], (VignettingPoint{50, 1.8, 10, -0.5, 0.2, -0.1}));
    EXPECT_EQ(p.vignetting[1].distance, 1000);  // outside (0, 1e6): the default
    EXPECT_EQ(p.vignetting[2].distance, 1000);
}

// Each entry is the only one in its lens, so refusing it leaves the calibration empty and the lens
// yields no profile. The number has to fill the whole text ("50mm" fails), and an aperture, unlike
// a distance, has no default.
TEST(ReadEntries, EntriesWithoutAValidFocalLengthOrModelAreSkipped) {
    const char* entries[] = {
        "<distortion model=\"poly3\" focal=\"0\"/>",
        "<distortion model=\"poly3\" focal=\"-5\"/>",
        "<distortion model=\"poly3\" focal=\"1000000\"/>",
        "<distortion model=\"poly3\" focal=\"inf\"/>",
        "<distortion model=\"poly3\" focal=\"nan\"/>",
        "<distortion model=\"poly3\" focal=\"50mm\"/>",
        "<distortion model=\"poly3\"/>",
        "<distortion focal=\"50\"/>",
        "<distortion model=\"acm\" focal=\"50\"/>",
        "<tca model=\"poly5\" focal=\"50\"/>",
        "<vignetting model=\"pa\" focal=\"50\"/>",
        "<vignetting model=\"pa\" focal=\"50\" aperture=\"0\"/>",
        "<vignetting model=\"acm\" focal=\"50\" aperture=\"2\"/>",
    };
    for (const char* e : entries) EXPECT_TRUE(parse_ok(lens(e)).lenses.empty()) << e;
    // The upper bound itself is excluded: 1000000 is refused above, while 999999.9 passes.
    EXPECT_EQ(parse_ok(lens("<distortion model=\"poly3\" focal=\"999999.9\"/>")).lenses.size(), 1u);
}

TEST(ReadDocument, NeedsALensDatabaseElement) {
    // Empty text and a lone comment are acceptable XML and fail only for want of the element. In
    // the last text it sits one level down, and only the top level is searched.
    for (const char* text : {"<other/>", "", "<!-- only a comment -->", "<x><lensdatabase/></x>"}) {
        const auto db = LensDb::parse(text);
        ASSERT_FALSE(db) << text;
        EXPECT_EQ(db.error().message(), "lens database: invalid XML: no <lensdatabase> element");
    }
    // The first one holds everything.
    const auto db = LensDb::parse(
        "<lensdatabase><camera><maker>A</maker><model>1</model></camera></lensdatabase>"
        "<lensdatabase><camera><maker>B</maker><model>2</model></camera></lensdatabase>");
    ASSERT_TRUE(db);
    // A second top-level database is ignored, neither merged nor reported as an error.
    ASSERT_EQ(db->cameras.size(), 1u);
    EXPECT_EQ(db->cameras[0].maker, "A");
}

TEST(AspectOf, Texts) {
    struct Case {
        // Optional, so that a missing text can be told from an empty one; both give no aspect.
        std::optional<std::string_view> text;
        std::optional<double> aspect;
    };
    // "0.5" is turned over to 1 / 0.5 = 2. The range check comes after that step: "1:20" becomes
    // 20 and is refused like "12", while 10 is still allowed. "0:0" has no usable quotient, and
    // "3:" and "4:3:2" are not two numbers.
    const Case cases[] = {
        {"3:2", 1.5},    {"2:3", 1.5},      {" 16 : 9 ", 16.0 / 9},  {"1.5", 1.5}, {"0.5", 2.0},
        {"1", 1.0},      {"10", 10.0},      {"12", std::nullopt},  {"1:20", std::nullopt},
        {"0", std::nullopt},  {"0:0", std::nullopt}, {"-2", std::nullopt}, {"abc", std::nullopt},
        {"3:", std::nullopt}, {"4:3:2", std::nullopt}, {"", std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto a = aspect_of(c.text);
        // This ends the test on a mismatch, so below it an aspect is present on both sides. Each
        // case that expects one also has a text, which makes the plain dereferences valid.
        ASSERT_EQ(a.has_value(), c.aspect.has_value()) << c.text.value_or("(none)");
        if (a) {
            EXPECT_DOUBLE_EQ(*a, *c.aspect) << *c.text;
        }
    }
}

}  // namespace
