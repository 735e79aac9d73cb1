/*
 * Checks how proofing profiles are loaded from a path or from bytes, using real ICC files and
 * files made in a temporary folder. Loading trims the path, refuses what is not a regular file of
 * acceptable size, parses the bytes, and gives back a name and a key. The key depends on the
 * profile's bytes, the rendering intent and the paper flag, so a change in one of them can be told
 * from the key alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "print_output_samples.h"
#include "zorva/engine/develop/proof.h"

namespace {

namespace fs = std::filesystem;
namespace proof = zorva::engine::proof;
namespace ps = print_output_samples;
using zorva::codecs::proof::ProofIntent;
using ps::Bytes;

constexpr ProofIntent PERCEPTUAL{ProofIntent::Perceptual};
constexpr ProofIntent RELATIVE{ProofIntent::RelativeColorimetric};

// The name is the profile's own description, or else the file name without its last extension:
// "Glossy Paper.v3.icc" gives "Glossy Paper.v3". Spaces, tabs and line ends around the path are
// dropped first.
TEST(ProofProfiles, PathsAreTrimmedAndNamedByDescriptionOrStem) {
    const zorva_test::TempDir dir;
    zorva_test::write_file(dir / "Glossy Paper.v3.icc", ps::without_description(ps::CMYK_ICC));
    zorva_test::write_file(dir / "printer.icc", zorva_test::read_file(ps::CMYK_ICC));
    const struct {
        std::string path;
        std::string name;
    } cases[] = {
        {"  " + (dir / "printer.icc").string() + " \n", "Artifex CMYK SWOP Profile"},
        {(dir / "Glossy Paper.v3.icc").string() + "\n", "Glossy Paper.v3"},
        {"\t" + ps::GRAY_ICC, "Gray"},
    };
    for (const auto& c : cases) {
        const auto loaded = proof::load(c.path, PERCEPTUAL, false);
        ASSERT_TRUE(loaded) << c.path << ": " << loaded.error().message();
        EXPECT_EQ(loaded->name, c.name);
        EXPECT_NE(loaded->key, 0u);
    }
    // From bytes: a profile without a description takes the fallback, however empty.
    const Bytes bare = ps::without_description(ps::CMYK_ICC);
    EXPECT_EQ(proof::from_bytes(bare, PERCEPTUAL, false, "")->name, "");
    EXPECT_EQ(proof::from_bytes(bare, PERCEPTUAL, false, "fallback")->name, "fallback");
}

TEST(ProofProfiles, FilesThatAreNotProfiles) {
    const zorva_test::TempDir dir;
    const std::string d = dir.path().string();
    fs::create_directory(dir / "folder");
    // Opening a pipe for reading normally waits for a writer, so the file type has to be known
    // before any read.
    ASSERT_EQ(::mkfifo((dir / "pipe.icc").c_str(), 0600), 0);
    { std::ofstream(dir / "limit.icc"); }
    // Resizing fills the file with zeros up to the exact size without writing them out.
    fs::resize_file(dir / "limit.icc", zorva::codecs::proof::MAX_PROOF_PROFILE_BYTES);
    { std::ofstream(dir / "over.icc"); }
    fs::resize_file(dir / "over.icc", zorva::codecs::proof::MAX_PROOF_PROFILE_BYTES + 1);
    zorva_test::write_file(dir / "text.icc", Bytes{'h', 'i'});
    // Messages begin with the trimmed path, as the first and the over.icc rows show.
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {" " + d + "/missing.icc\n", d + "/missing.icc: No such file or directory"},
        {d + "/folder", d + "/folder: not a regular file"},
        {d + "/pipe.icc", d + "/pipe.icc: not a regular file"},
        {"/dev/zero", "/dev/zero: not a regular file"},
        // Exactly the limit is read (and then found not to be a profile); one more is not.
        {d + "/limit.icc", d + "/limit.icc: not a valid ICC profile"},
        {d + "/over.icc ", d + "/over.icc: too large for an ICC profile"},
        {d + "/text.icc", d + "/text.icc: not a valid ICC profile"},
    };
    for (const auto& c : cases) {
        // /dev/zero never ends, so reading it before refusing it would show up as lost time.
        const auto started = std::chrono::steady_clock::now();
        const auto loaded = proof::load(c.path, PERCEPTUAL, false);
        ASSERT_FALSE(loaded) << c.path;
        EXPECT_EQ(loaded.error().message(), c.message);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << c.path;
    }
}

TEST(ProofProfiles, KeysFollowTheBytesAndTheChoices) {
    const auto a = proof::load(ps::CMYK_ICC, PERCEPTUAL, false);
    // The extra space changes the path text but not the file, and the key has to stay the same.
    const auto again = proof::load(" " + ps::CMYK_ICC, PERCEPTUAL, false);
    const auto relative = proof::load(ps::CMYK_ICC, RELATIVE, false);
    const auto paper = proof::load(ps::CMYK_ICC, PERCEPTUAL, true);
    const auto other = proof::load(ps::GRAY_ICC, PERCEPTUAL, false);
    ASSERT_TRUE(a && again && relative && paper && other);
    EXPECT_EQ(a->key, again->key);
    EXPECT_NE(a->key, relative->key);
    EXPECT_NE(a->key, paper->key);
    // Each of these two differs from the first in one choice, and they must not share a key
    // either.
    EXPECT_NE(relative->key, paper->key);
    EXPECT_NE(a->key, other->key);
    const Bytes bytes = zorva_test::read_file(ps::CMYK_ICC);
    // load has to use the same key function on the file's unchanged bytes, so a key can also be
    // worked out without loading.
    EXPECT_EQ(a->key, proof::proof_key(bytes, PERCEPTUAL, false));
}

}  // namespace
