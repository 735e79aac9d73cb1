/*
 * Checks the built-in table of camera colour records from lookup to use. A make and model, or one
 * text with both, are normalised to a key and lead to a record, directly or through an alias; the
 * record then fills a ColorData that has no colour matrices and turns as-shot data into a white
 * point. The tables of names are compared by position, so a change of order fails just like a
 * change of content. The last test runs the Python generator and compares its output with the
 * checked-in source, so a record edited by hand fails there even if the other tests pass.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "zorva/raw/color.h"
#include "zorva/raw/spectral.h"

using namespace zorva::raw;
using namespace zorva::raw::spectral;
using zorva::color::D65;

namespace {

// Turns a null result into "none", so the lookup tables below can state a miss and a hit in the
// same column and a failure prints the name of the record found.
std::string name_of(const Camera* c) { return c ? std::string(c->make) + " " + std::string(c->model) : "none"; }

}  // namespace

TEST(SpectralTable, ModelsInOrder) {
    const char* expected[][2] = {
        {"ARRI", "D21"}, {"Arashi Vision", "Insta360 X5"}, {"Canon", "Digital Rebel XTi"},
        {"Canon", "EOS-1D X Mark II"}, {"Canon", "EOS-1Ds Mark III"}, {"Canon", "EOS-1Ds Mark II"},
        {"Canon", "EOS 100D"}, {"Canon", "EOS 200D"}, {"Canon", "EOS 200D II"}, {"Canon", "EOS 5DS"},
        {"Canon", "EOS 5D"}, {"Canon", "EOS 5D Mark III"}, {"Canon", "EOS 5D Mark II"}, {"Canon", "EOS 5D Mark IV"},
        {"Canon", "EOS 600D"}, {"Canon", "EOS M"}, {"Canon", "EOS R10"}, {"Canon", "EOS R5"}, {"Canon", "EOS R5m2"},
        {"Canon", "EOS R6"}, {"Canon", "EOS R6m2"}, {"Canon", "EOS RP"}, {"Canon", "EOS R"},
        {"Canon", "PowerShot S90"}, {"Fujifilm", "GFX 100"}, {"Fujifilm", "X-T3"}, {"Fujifilm", "X-T4"},
        {"Hasselblad", "L1D-20c"}, {"Hasselblad", "L2D-20c"}, {"Nikon", "D200"}, {"Nikon", "D3300"},
        {"Nikon", "D5100"}, {"Nikon", "D5300"}, {"Nikon", "D7000"}, {"Nikon", "D700"}, {"Nikon", "D70"},
        {"Nikon", "D800E"}, {"Nikon", "D810"}, {"Nikon", "D850"}, {"Nikon", "Z f"}, {"Panasonic", "DC-GX9"},
        {"Sony", "DSC-RX100M4"}, {"Sony", "ILCE-6400"}, {"Sony", "ILCE-7CM2"}, {"Sony", "ILCE-7M3"},
        {"Sony", "ILCE-7M4"}, {"Sony", "ILCE-7RM2"}, {"Sony", "ILCE-7RM3"}, {"Sony", "ILCE-7RM4"},
        {"Sony", "ILCE-7SM2"}, {"Sony", "ILCE-7SM3"}, {"Sony", "ILCE-9"},
    };
    const auto table = cameras();
    // Stops the test on a different count, so the loop cannot index past the end of `expected`.
    ASSERT_EQ(table.size(), std::size(expected));
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].make, expected[i][0]) << i;
        EXPECT_EQ(table[i].model, expected[i][1]) << i;
        // Every model finds its own record by make and model.
        EXPECT_EQ(find(table[i].make, table[i].model), &table[i]) << name_of(&table[i]);
    }
}

TEST(SpectralTable, Ilce7m3RecordIsThePublishedOne) {
    const Camera* c = find("Sony", "ILCE-7M3");
    ASSERT_NE(c, nullptr);
    // The matrices are written row by row and compared exactly, with no tolerance. A regenerated
    // table with other rounding fails here.
    EXPECT_EQ(c->color_matrix1, (Mat3{{0.759047, -0.22787, 0.042531, -0.502563, 1.37732, 0.491076, -0.066877,
                                       0.150947, 0.900094}}));
    EXPECT_EQ(c->color_matrix2, (Mat3{{0.482867, -0.070899, -0.024574, -0.489531, 1.16667, 0.274244, -0.123988,
                                       0.201218, 0.610148}}));
    EXPECT_EQ(c->forward_matrix1, (Mat3{{0.787201, 0.113043, 0.064052, 0.265374, 0.902211, -0.167585, 0.052744,
                                         -0.364541, 1.1369}}));
    EXPECT_EQ(c->forward_matrix2, (Mat3{{0.840001, 0.174345, -0.05005, 0.340881, 0.981246, -0.322127, 0.039232,
                                         -0.209817, 0.995689}}));
}

// Through every record, a grey lit by D65 gives a neutral camera response: white-balanced by
// the transform's gains its camera RGB is equal in all channels (within 1e-6), and the transform
// sends it to equal Rec. 2020 values. The latter holds only as closely as the written matrices
// allow (six decimals, six significant digits): a forward-matrix row sums to D50 within about
// 6e-6, which shows up as a few parts in a million.
TEST(SpectralTable, D65WhiteIsNeutralThroughEveryRecord) {
    for (const Camera& c : cameras()) {
        // A fresh ColorData for every camera, since fill refuses one that already has colour
        // matrices.
        ColorData d;
        ASSERT_TRUE(c.fill(d));
        const auto t = color::camera_transform_of(d, D65);
        auto cam = color::xyz_to_camera(d, D65).apply(D65.to_xyz());
        // Scales the camera's answer to D65 so that its largest channel is 1, the scale the gains
        // are meant for. As an illustration, a response of (0.5, 1, 0.8) needs gains of (2, 1,
        // 1.25) to reach 1 everywhere.
        const double top = std::max({cam[0], cam[1], cam[2]});
        for (std::size_t i = 0; i < 3; ++i) cam[i] = cam[i] / top * static_cast<double>(t.gains[i]);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(cam[i], 1.0, 1e-6) << name_of(&c) << " balanced " << i;
        const auto rgb = t.matrix.apply(cam);
        // Divided by the green channel, so only the balance between the channels counts and not
        // the overall brightness.
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(rgb[i] / rgb[1], 1.0, 2e-5) << name_of(&c) << " channel " << i;
        // Forward matrices send balanced neutral to D50.
        for (const Mat3& fm : {c.forward_matrix1, c.forward_matrix2}) {
            // Applying the matrix to (1, 1, 1) yields its row sums. For the ILCE-7M3 the first row
            // of forward_matrix1 gives 0.787201 + 0.113043 + 0.064052 = 0.964296, which must match
            // D50's X.
            const auto w = fm.apply({1, 1, 1});
            const auto d50 = zorva::color::D50.to_xyz();
            for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(w[i], d50[i], 1e-5) << name_of(&c);
        }
    }
}

TEST(SpectralKey, Normalisation) {
    // make_word is the make's word in capitals, which key drops when the model starts with it. An
    // empty `key` means that no word was left to identify a model.
    struct Row {
        const char* make_word;
        const char* model;
        const char* key;
    };
    const Row rows[] = {
        {"CANON", "Canon EOS 5D Mark IV", "5D MARK IV"},
        {"NIKON", "D70", "D70"},
        {"CANON", "Canon", ""},
        {"CANON", "EOS", ""},
        {"CANON", "Canon EOS 400D DIGITAL", "400D"},
        {"CANON", "DIGITAL", "DIGITAL"},
        {"CANON", "  canon\teos  Kiss   X7 ", "KISS X7"},
        {"SONY", "ILCE-7M3", "ILCE-7M3"},
        {"NIKON", "EOS D70", "D70"},                     // "EOS" goes whatever the make
        {"CANON", "D70 EOS", "D70 EOS"},                 // but only as the first word
        {"LEICA", "straße", "STRASSE"},                  // full upper-casing
        {"X", "a\u00a0b\u2003c", "A B C"},              // Unicode whitespace splits words
    };
    // "Canon EOS 400D DIGITAL" loses its make word, then EOS, then the closing DIGITAL and becomes
    // 400D. DIGITAL as the only word stays, while a lone Canon or EOS leaves an empty key. Case
    // and runs of whitespace make no difference, as the Kiss X7 row shows.
    for (const Row& r : rows) EXPECT_EQ(key(r.make_word, r.model), r.key) << r.model;
}

TEST(SpectralAliases, EveryAliasFindsItsRecord) {
    // `record` is the model of the record an alias leads to; the make is the same for both.
    struct Row {
        const char* make;
        const char* model;
        const char* record;
    };
    const Row rows[] = {
        {"Canon", "EOS 400D", "Digital Rebel XTi"}, {"Canon", "Kiss Digital X", "Digital Rebel XTi"},
        {"Canon", "EOS Rebel SL1", "EOS 100D"},     {"Canon", "Kiss X7", "EOS 100D"},
        {"Canon", "EOS Rebel SL2", "EOS 200D"},     {"Canon", "Kiss X9", "EOS 200D"},
        {"Canon", "EOS 250D", "EOS 200D II"},       {"Canon", "EOS Rebel SL3", "EOS 200D II"},
        {"Canon", "Kiss X10", "EOS 200D II"},       {"Canon", "EOS Rebel T3i", "EOS 600D"},
        {"Canon", "Kiss X5", "EOS 600D"},           {"Canon", "EOS R5 Mark II", "EOS R5m2"},
        {"Canon", "EOS R6 Mark II", "EOS R6m2"},    {"Canon", "EOS 5DS R", "EOS 5DS"},
        {"Canon", "EOS 6D Mark II", "EOS RP"},      {"Canon", "EOS R5 C", "EOS R5"},
        {"Canon", "EOS R50", "EOS R10"},            {"Canon", "EOS R8", "EOS R6m2"},
        {"Nikon", "D800", "D800E"},                 {"Nikon", "Z 6_2", "Z f"},
        {"Sony", "ILCE-7RM5", "ILCE-7RM4"},         {"Sony", "ILCE-7RM4A", "ILCE-7RM4"},
        {"Sony", "ILCE-7RM3A", "ILCE-7RM3"},        {"Fujifilm", "GFX100S", "GFX 100"},
        {"Fujifilm", "X-T30", "X-T3"},              {"Fujifilm", "X-T30 II", "X-T3"},
        {"Fujifilm", "X-Pro3", "X-T3"},             {"Fujifilm", "X100V", "X-T3"},
        {"Fujifilm", "X-S10", "X-T3"},              {"Fujifilm", "X-E4", "X-T3"},
    };
    // A new alias needs a row here at the same position. The count is checked first, because the
    // loop indexes aliases() by row.
    ASSERT_EQ(aliases().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(aliases()[i].make, r.make);
        EXPECT_EQ(aliases()[i].model, r.model);
        EXPECT_EQ(aliases()[i].record_model, r.record);
        // Each alias is looked up twice, with its make and with none. The second lookup has only
        // the model to go by and must still end at a record of the right make.
        for (const std::optional<std::string_view> make : {std::optional<std::string_view>(r.make),
                                                           std::optional<std::string_view>()}) {
            const Camera* c = find(make, r.model);
            ASSERT_NE(c, nullptr) << r.model;
            // The record keeps its own model name: D800 yields the record called D800E, so callers
            // cannot expect to read back the name they asked for.
            EXPECT_EQ(c->model, r.record) << r.model;
            EXPECT_EQ(c->make, r.make) << r.model;
        }
    }
}

TEST(SpectralFind, MakesAndModelsAsFilesWriteThem) {
    struct Row {
        // An absent make and an empty one are separate inputs; both let the model alone decide.
        std::optional<std::string_view> make;
        const char* model;
        const char* found;  // "none" when nothing
    };
    // NIKON CORPORATION with NIKON D800 shows the whole path: the model's leading NIKON is
    // dropped, D800 is no record of its own, and the alias leads to D800E. ILCE-7M finds nothing,
    // so the start of a model name is not enough.
    const Row rows[] = {
        {"Canon", "Canon EOS 400D DIGITAL", "Canon Digital Rebel XTi"},
        {"NIKON CORPORATION", "NIKON D800", "Nikon D800E"},
        {"Canon", "EOS 5DS R", "Canon EOS 5DS"},
        {std::nullopt, "ILCE-7M3", "Sony ILCE-7M3"},
        {"SONY", "ILCE-7M3", "Sony ILCE-7M3"},
        {"Canon", "Canon EOS 5D Mark III", "Canon EOS 5D Mark III"},
        {"Canon", "Canon EOS R", "Canon EOS R"},
        {"Canon", "Canon EOS R5", "Canon EOS R5"},
        {"FUJIFILM", "X-T30 II", "Fujifilm X-T3"},
        {"Nikon", "ILCE-7M3", "none"},          // make word decides
        {"Sony", "ILCE-7M", "none"},
        {"Canon", "Canon", "none"},              // empty key never matches
        {"", "ILCE-7M3", "Sony ILCE-7M3"},       // a make without words counts as absent
        {"Nikon", "Z f", "Nikon Z f"},
        {"Nikon", "NIKON Z 6_2", "Nikon Z f"},
    };
    for (const Row& r : rows) EXPECT_EQ(name_of(find(r.make, r.model)), r.found) << r.model;
}

// Here make and model arrive in one string, so the lookup has to cope with a make of two words, a
// make repeated before the model and a model with no make. Blank text and unknown cameras give
// null.
TEST(SpectralFind, OneText) {
    struct Row {
        const char* text;
        const char* found;
    };
    const Row rows[] = {
        {"Arashi Vision Insta360 X5", "Arashi Vision Insta360 X5"},
        {"Sony ILCE-7M3", "Sony ILCE-7M3"},
        {"ILCE-7M3", "Sony ILCE-7M3"},
        {"NIKON CORPORATION NIKON D800", "Nikon D800E"},
        {"Canon EOS 5D Mark IV", "Canon EOS 5D Mark IV"},
        {"Canon EOS 400D DIGITAL", "Canon Digital Rebel XTi"},
        {"", "none"},
        {"   ", "none"},
        {"Leica M11", "none"},
    };
    for (const Row& r : rows) EXPECT_EQ(name_of(find_camera(r.text)), r.found) << r.text;
}

TEST(SpectralRecord, FillOnlyWithoutColourMatrices) {
    const Camera& c = *find("Sony", "ILCE-7M3");
    ColorData d;
    // Two values that no record supplies. They are set before fill to show that it leaves them
    // alone.
    d.analog_balance = std::array<double, 3>{1.1, 1, 0.9};
    d.baseline_exposure = 0.5;
    ASSERT_TRUE(c.fill(d));
    // The illuminants must be filled together with the matrices, since each colour matrix holds
    // for its own illuminant.
    EXPECT_EQ(d.calibration_illuminant1, 17);
    EXPECT_EQ(d.calibration_illuminant2, 21);
    EXPECT_EQ(d.color_matrix1, c.color_matrix1);
    EXPECT_EQ(d.color_matrix2, c.color_matrix2);
    EXPECT_EQ(d.forward_matrix1, c.forward_matrix1);
    EXPECT_EQ(d.forward_matrix2, c.forward_matrix2);
    EXPECT_EQ(d.analog_balance, (std::array<double, 3>{1.1, 1, 0.9}));
    EXPECT_EQ(d.baseline_exposure, 0.5);

    ColorData own;
    // The second matrix alone is enough to count as the file's own colour data. Mixing it with a
    // record's first matrix would combine two calibrations.
    own.color_matrix2 = Mat3::identity();
    const ColorData before = own;
    // A refusal must not leave a half-filled result, hence the comparison with the copy taken
    // before the call.
    EXPECT_FALSE(c.fill(own));
    EXPECT_EQ(own, before);
}

TEST(SpectralRecord, AsShotWhiteThroughTheRecord) {
    const Camera& c = *find("Sony", "ILCE-7M3");
    // Serves only to compute the expected values. `d` stays without matrices throughout, so the
    // function under test has to bring in the record itself.
    ColorData filled;
    c.fill(filled);
    ColorData d;
    // With neither as-shot data nor multipliers there is no white to compute. The next line shows
    // that a zero multiplier gives none either; it has no reciprocal.
    EXPECT_FALSE(as_shot_white_through(c, d, std::nullopt));
    EXPECT_FALSE(as_shot_white_through(c, d, std::array<float, 3>{2.0f, 0.0f, 1.5f}));

    const std::array<float, 3> m{2.1f, 1.0f, 1.6f};
    const auto w = as_shot_white_through(c, d, m);
    ASSERT_TRUE(w);
    // The neutral is the reciprocal of the multipliers: 2.1, 1 and 1.6 become about 0.476, 1 and
    // 0.625. The float literals matter, because 1.0 / 2.1 in pure double differs in the last
    // digits and the comparison is exact.
    EXPECT_EQ(*w, color::neutral_to_xy(filled, {1.0 / 2.1f, 1.0, 1.0 / 1.6f}));

    d.as_shot_neutral = std::array<double, 3>{0.5, 1, 0.7};
    // The multipliers are still passed, but the file's own neutral goes before them.
    EXPECT_EQ(*as_shot_white_through(c, d, m), color::neutral_to_xy(filled, {0.5, 1, 0.7}));
    // The neutral stays set as well. A white given as xy goes before both and comes back
    // unchanged, without passing through the record's matrices.
    d.as_shot_xy = zorva::color::Xy{0.33, 0.34};
    EXPECT_EQ(*as_shot_white_through(c, d, m), (zorva::color::Xy{0.33, 0.34}));
}

// The table is generated from spectral data kept in the repository: running the generator
// there gives the checked-in source byte for byte.
TEST(SpectralTable, RegeneratesFromTheDataInTheRepository) {
    // A missing interpreter fails the test instead of skipping it, so the comparison cannot drop
    // out unnoticed.
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/python3")) << "install python3 and python3-numpy (scripts/install-deps)";
    const std::string root = ZORVA_SOURCE_DIR;
    // The script is started from the repository root, since its path is relative to it. Error
    // output is merged into the same stream, so a failed run shows its message below; a warning
    // printed by a successful run would make the comparison fail.
    const std::string cmd = "cd '" + root + "' && /usr/bin/python3 libs/raw/tools/gen_spectral_cameras.py 2>&1";
    std::string generated;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[65536];
    // Reads until the pipe is empty and appends by count, so zero bytes and a last partial block
    // are kept.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) generated.append(buf, n);
    // pclose waits for the generator and returns its exit status. It comes after the reading loop:
    // closing earlier would cut off a generator that is still writing.
    ASSERT_EQ(pclose(p), 0) << generated;
    // Binary mode and stream-buffer iterators keep line ends and whitespace as they are in the
    // file.
    std::ifstream in(root + "/libs/raw/src/spectral_cameras.cpp", std::ios::binary);
    const std::string checked_in{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Compared through a bool, so a mismatch prints this one sentence and not two whole source
    // files.
    EXPECT_TRUE(generated == checked_in) << "libs/raw/src/spectral_cameras.cpp is not what the generator writes";
}
