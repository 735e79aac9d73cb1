// Name tokens, and finding a photo's camera and lens profile by them: the scoring rules on
// small databases, and real names from camera bodies against Debian's lens database.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lensfun_data.h"
#include "zorva/lensdb/lensdb.h"

namespace {

using namespace zorva::lensdb;
using Tokens = std::vector<std::string>;

TEST(Tokens, Runs) {
    struct Case {
        const char* name;
        const char* text;
        Tokens tokens;
    };
    const Case cases[] = {
        {"lens_name", "Canon EF 50mm f/1.80 II", {"canon", "ef", "50", "mm", "f", "1.8", "ii"}},
        {"number_and_word", "f2.8", {"f", "2.8"}},
        {"range", "18-55mm", {"18", "55", "mm"}},
        {"trailing_zeros", "4.0 2.80 10.00 100", {"4", "2.8", "10", "100"}},
        {"point_after_word", "M.Zuiko", {"m", "zuiko"}},
        {"leading_point", ".5 x.", {"5", "x"}},
        {"points_in_number", "1.2.0", {"1.2"}},
        {"ends_with_point", "5.6.", {"5.6"}},
        {"zero", "0.0", {"0"}},
        // İ lowers to i and a combining dot, which is no letter and separates.
        {"full_lower_casing", "ÆON İx ΣΑΣ", {"æon", "i", "x", "σας"}},
        {"other_letters_and_digits", "Ⅻ35 日本 ٣٤", {"ⅻ", "35", "日本", "٣٤"}},
        {"separators", " (a)/b_c, d+e ", {"a", "b", "c", "d", "e"}},
        {"empty", "", {}},
        {"only_separators", " -/. ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(tokens(c.text), c.tokens) << c.name;
}

// The literal is split because a hex escape takes in every hex digit after it, and c and d are hex
// digits.
TEST(Tokens, InvalidUtf8SeparatesWords) { EXPECT_EQ(tokens("ab\xFF" "cd"), (Tokens{"ab", "cd"})); }

LensDb sample() {
    auto db = LensDb::parse(R"(<lensdatabase>
      <camera><maker>Nikon Corporation</maker><model>Nikon D750</model><mount>Nikon F AF</mount></camera>
      <camera><maker>Canon</maker><model>Canon EOS 5D Mark III</model><mount>Canon EF</mount></camera>
      <camera><maker>Sony</maker><model>ILCE-6000</model><mount>Sony E</mount><cropfactor>1.534</cropfactor></camera>
      <camera><maker>Olympus</maker><model>E-M10</model><mount>Micro 4/3 System</mount></camera>
    </lensdatabase>)");
    EXPECT_TRUE(db);
    return *db;
}

// The model must match token for token, neither more nor fewer, while the maker need only agree:
// "Nikon" fits "Nikon Corporation", "OLYMPUS IMAGING CORP." fits "Olympus", and an empty maker
// rules nothing out.
TEST(FindCamera, ByModelTokensAndMaker) {
    const LensDb db = sample();
    struct Case {
        const char* maker;
        const char* model;
        const char* found;  // model, or null
    };
    // "nikon-d750" and "Nikon D750" both become nikon, d, 750. "NIKON D7500" ends in 7500 instead,
    // and "ILCE 6000 II" has one token too many. A model without tokens matches no camera.
    const Case cases[] = {
        {"NIKON CORPORATION", "NIKON D750", "Nikon D750"},
        {"Nikon", "nikon-d750", "Nikon D750"},
        {"", "Canon EOS 5D Mark III", "Canon EOS 5D Mark III"},
        {"SONY", "ILCE-6000", "ILCE-6000"},
        {"OLYMPUS IMAGING CORP.", "E-M10", "E-M10"},
        {"Canon", "NIKON D750", nullptr},              // makers disagree
        {"NIKON CORPORATION", "NIKON D7500", nullptr},  // not the same tokens
        {"NIKON CORPORATION", "D750", nullptr},         // the maker's word is part of the model
        {"Sony", "ILCE 6000 II", nullptr},
        {"Sony", " ", nullptr},
    };
    for (const auto& c : cases) {
        const Camera* cam = db.find_camera(c.maker, c.model);
        if (!c.found) {
            EXPECT_EQ(cam, nullptr) << c.maker << " / " << c.model;
        } else {
            ASSERT_NE(cam, nullptr) << c.maker << " / " << c.model;
            // The result carries the database's spelling, not the query's.
            EXPECT_EQ(cam->model, c.found);
        }
    }
}

// The arguments go into the XML unescaped: maker and model must hold no markup characters, and
// mounts is itself markup, zero or more whole mount elements. The single calibration entry is the
// same for every lens, so the cases differ only in names and mounts.
std::string lens_xml(const char* maker, const char* model, const char* mounts = "") {
    return std::string("<lens><maker>") + maker + "</maker><model>" + model + "</model>" + mounts +
           "<calibration><tca model=\"linear\" focal=\"50\"/></calibration></lens>";
}

// Lenses keep the order of their elements in body, which the indexes in the cases below rely on.
LensDb lenses(const std::string& body) {
    auto db = LensDb::parse("<lensdatabase>" + body + "</lensdatabase>");
    EXPECT_TRUE(db);
    return *db;
}

// A score is the share of words the two names have in common, after the maker's words are left out
// and with a factor of 0.8 when the mounts differ. The highest score of at least 0.6 wins.
// Differing numbers override this: f/1.4 against f/1.8 shares seven of eight words and still finds
// nothing.
TEST(FindLens, Scores) {
    // The cases that pass this camera look for Sigma lenses, so its mount, not its maker, is what
    // sways them.
    const Camera nikon{"Nikon", "Nikon D750", "Nikon F AF", 1.0};
    struct Case {
        const char* name;
        std::string db;
        // Both nullopt and an empty string stand for an unknown maker, which agrees with any
        // profile's maker in these cases.
        std::optional<std::string_view> maker;
        std::string_view lens;
        const Camera* camera;
        int found;  // index of the profile, -1 for none
    };
    // The cases near 0.6 pin the limit from both sides, so a strict comparison or a changed mount
    // factor shows up here. A profile that lists no mount is not marked down, and so ties with one
    // whose mount fits.
    const Case cases[] = {
        {"same_name", lens_xml("Nikon", "Nikon AF-S Nikkor 50mm f/1.8G"), "NIKON CORPORATION",
         "AF-S Nikkor 50mm f/1.8G", nullptr, 0},
        {"maker_words_left_out", lens_xml("Nikon", "Nikon AF-S Nikkor 50mm f/1.8G"), std::nullopt,
         "Nikon AF-S Nikkor 50mm f/1.8G", nullptr, 0},
        {"other_aperture_scores_0", lens_xml("Nikon", "Nikon AF-S Nikkor 50mm f/1.4G"), "Nikon",
         "AF-S Nikkor 50mm f/1.8G", nullptr, -1},
        {"extra_number_in_model_scores_0", lens_xml("Nikon", "Nikon AF-S Nikkor 50mm f/1.8G 176"), "Nikon",
         "AF-S Nikkor 50mm f/1.8G", nullptr, -1},
        {"makers_disagree", lens_xml("Canon", "Canon EF 50mm f/1.8"), "Nikon", "EF 50mm f/1.8", nullptr, -1},
        {"unknown_maker_agrees", lens_xml("Canon", "Canon EF 50mm f/1.8"), "", "EF 50mm f/1.8", nullptr, 0},
        // 3 of 5 words: exactly 0.6 is enough.
        {"score_0_6", lens_xml("Sigma", "A B C D 50"), "Sigma", "A B 50", nullptr, 0},
        // 3 of 5 after the mount factor (0.75 × 0.8), still 0.6.
        {"mount_factor_to_0_6", lens_xml("Sigma", "A B C 50", "<mount>Canon EF</mount>"), "Sigma", "A B 50",
         &nikon, 0},
        // 4 of 7 is 0.571.
        {"score_below_0_6", lens_xml("Sigma", "A B C D E 50 mm"), "Sigma", "A B 50 mm", nullptr, -1},
        // 15 of 20 words for another mount (0.75, 0.6 after the factor) lose to 14 of 20 (0.7).
        {"mount_decides",
         lens_xml("Sigma", "a b c d e f g h i j k l m n 50", "<mount>Canon EF</mount>") +
             lens_xml("Sigma", "a b c d e f g h i j k l m 50", "<mount>Nikon F AF</mount>"),
         "Sigma", "a b c d e f g h i j k l m n o p q r s 50", &nikon, 1},
        {"mounts_ignore_ascii_case", lens_xml("Sigma", "X 50", "<mount>NIKON F af</mount>") + lens_xml("Sigma", "X 50"),
         "Sigma", "X 50", &nikon, 0},
        {"no_mounts_no_factor", lens_xml("Sigma", "A B 50") + lens_xml("Sigma", "A B 50", "<mount>Nikon F AF</mount>"),
         "Sigma", "A B 50", &nikon, 0},
        {"earliest_wins_ties", lens_xml("Sigma", "A 50 mm") + lens_xml("Sigma", "A 50 mm"), "Sigma", "A 50mm",
         nullptr, 0},
        {"strictly_higher_wins", lens_xml("Sigma", "A B 50 mm X") + lens_xml("Sigma", "A B 50 mm"), "Sigma",
         "A B 50mm", nullptr, 1},
        {"empty_name", lens_xml("Sigma", "A 50"), "Sigma", " - ", nullptr, -1},
        {"name_of_maker_words_only", lens_xml("Sigma", "Sigma"), "Sigma", "Sigma", nullptr, -1},
    };
    for (const auto& c : cases) {
        const LensDb db = lenses(c.db);
        const Profile* p = db.find_lens(c.maker, c.lens, c.camera);
        if (c.found < 0) {
            EXPECT_EQ(p, nullptr) << c.name;
        } else {
            // Comparing addresses tells apart profiles with identical names, as the tie case
            // needs. It also shows that the result points into db.lenses, so it is valid only
            // while db lives.
            EXPECT_EQ(p, db.lenses.data() + c.found) << c.name;
        }
    }
}

// Each query equals one of the profile's two names word for word, and either name must lead to the
// same profile.
TEST(FindLens, BestOfTheModelNames) {
    const LensDb db = lenses(
        "<lens><maker>Panasonic</maker><model>LEICA DG NOCTICRON 42.5/F1.2</model>"
        "<model lang=\"en\">Leica DG Nocticron 42.5mm f/1.2 Asph. Power OIS</model>"
        "<calibration><tca model=\"linear\" focal=\"42.5\"/></calibration></lens>");
    EXPECT_EQ(db.find_lens("Panasonic", "LEICA DG NOCTICRON 42.5/F1.2", nullptr), &db.lenses[0]);
    EXPECT_EQ(db.find_lens("Panasonic", "Leica DG Nocticron 42.5mm f/1.2 Asph. Power OIS", nullptr), &db.lenses[0]);
}

// Debian's database, looked up with the names real bodies write.
class RealNames : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so the whole database is parsed a single time for
    // both tests.
    static void SetUpTestSuite() {
        auto loaded = LensDb::load_dir(zorva_test::LENSFUN_DIR);
        ASSERT_TRUE(loaded) << loaded.error().message();
        db_ = std::move(loaded->db);
    }
    // Static because the suite's setup runs without a fixture object. The tests share it and must
    // only read it.
    static inline LensDb db_;
};

TEST_F(RealNames, Cameras) {
    // With no files, lensfun_files() has already reported which package to install; this stops the
    // test before its lookups fail one by one.
    ASSERT_FALSE(zorva_test::lensfun_files().empty());
    struct Case {
        const char* maker;
        const char* model;
        Camera found;
    };
    const Case cases[] = {
        {"NIKON CORPORATION", "NIKON D750", {"Nikon Corporation", "Nikon D750", "Nikon F AF", 1}},
        {"Canon", "Canon EOS 5D Mark III", {"Canon", "Canon EOS 5D Mark III", "Canon EF", 1}},
        {"SONY", "ILCE-6000", {"Sony", "ILCE-6000", "Sony E", 1.534}},
        {"FUJIFILM", "X-T2", {"Fujifilm", "X-T2", "Fujifilm X", 1.528}},
        {"OLYMPUS IMAGING CORP.", "E-M10", {"Olympus Imaging Corp.", "E-M10", "Micro 4/3 System", 2}},
        {"Panasonic", "DMC-GH4", {"Panasonic", "DMC-GH4", "Micro 4/3 System", 2}},
    };
    for (const auto& c : cases) {
        const Camera* cam = db_.find_camera(c.maker, c.model);
        ASSERT_NE(cam, nullptr) << c.model;
        // The mount and crop factor count as well as the names, and a parsed 1.534 must equal the
        // literal exactly.
        EXPECT_EQ(*cam, c.found);
    }
}

// Goes the way a photo would: the body's names find the camera, then the body's maker and the
// found camera help to pick the lens.
TEST_F(RealNames, Lenses) {
    ASSERT_FALSE(zorva_test::lensfun_files().empty());
    struct Case {
        const char* name;
        const char* camera_maker;
        const char* camera_model;
        const char* lens;  // as the body writes it
        const char* maker;
        const char* model;  // the profile's first name
        double crop;
    };
    // The crop factors are the profiles' own, not the cameras': the D750 has 1, yet its 50mm
    // profile has 1.523, so a differing crop factor does not rule a profile out.
    const Case cases[] = {
        {"sony_kit_zoom", "SONY", "ILCE-6000", "E 18-55mm F3.5-5.6 OSS", "Sony", "E 18-55mm f/3.5-5.6 OSS", 1.534},
        // Two profiles of the name, for full frame and for APS-C: the first in the files.
        {"canon_l_zoom", "Canon", "Canon EOS 5D Mark III", "EF24-105mm f/4L IS USM", "Canon",
         "Canon EF 24-105mm f/4L IS USM", 1},
        {"fujifilm_zoom", "FUJIFILM", "X-T2", "XF18-55mmF2.8-4 R LM OIS", "Fujifilm", "XF18-55mmF2.8-4 R LM OIS", 1.529},
        // Seven of eleven words, and the highest score among the 14-42mm zooms.
        {"olympus_pancake_zoom", "OLYMPUS IMAGING CORP.", "E-M10", "OLYMPUS M.14-42mm F3.5-5.6 EZ", "Olympus",
         "Olympus M.Zuiko Digital ED 14-42mm f/3.5-5.6 EZ", 2},
        {"nikon_prime_by_english_name", "NIKON CORPORATION", "NIKON D750", "AF-S Nikkor 50mm f/1.8G", "Nikon",
         "Nikon AF-S Nikkor 50mm f/1.8G 176", 1.523},
        {"panasonic_zoom", "Panasonic", "DMC-GH4", "LUMIX G VARIO 14-42/F3.5-5.6 II", "Panasonic",
         "Lumix G Vario 14-42mm f/3.5-5.6 II Asph. Mega OIS", 2},
    };
    for (const auto& c : cases) {
        const Camera* cam = db_.find_camera(c.camera_maker, c.camera_model);
        ASSERT_NE(cam, nullptr) << c.name;
        const Profile* p = db_.find_lens(c.camera_maker, c.lens, cam);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->maker, c.maker) << c.name;
        // The first name need not be the one that matched. The Nikon prime's first name ends in
        // 176, a number missing from the query, which scores 0, so another of its names was the
        // match.
        EXPECT_EQ(p->models.front(), c.model) << c.name;
        // Tells apart profiles that share a name, such as the two for the Canon zoom.
        EXPECT_EQ(p->crop_factor, c.crop) << c.name;
    }
    // A name the database does not hold.
    EXPECT_EQ(db_.find_lens("SONY", "FE 600mm F4 GM OSS", db_.find_camera("SONY", "ILCE-6000")), nullptr);
}

}  // namespace
