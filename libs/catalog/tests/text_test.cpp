#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "python_oracle.h"
#include "zorva/catalog/query/text.h"

namespace zq = zorva::catalog::query;

namespace {

// Python 3.11 on Debian 12 carries Unicode 14.0, ICU 72 Unicode 15.0. No character in
// this table changed its composition or lower-case mapping between the two versions;
// characters first assigned in Unicode 15 are left out for that reason.
const std::vector<std::string> FOLD_TABLE = {
    "",
    "Beach IMG_0001.CR3",
    "\u039f\u0394\u039f\u03a3",                    // ΟΔΟΣ: final sigma at the end of a word
    "\u039f\u0394\u039f\u03a3 \u03a3\u0391\u03a3",  // final and non-final sigma
    "\u03a3",                                      // a lone capital sigma is not final
    "\u0391\u03a3.",                               // final before punctuation
    "\u0391\u03a3\u0301",                          // final with a combining mark after it
    "\u0391\u03a3\u0391",                          // medial
    "\u0130stanbul",                               // dotted capital I: i + combining dot
    "DIYARBAKIR",                                  // dotless in Turkish, but not here
    "e\u0301",                                     // composes to é
    "E\u0301COLE",                                 // composes, then lower-cases
    "A\u030a",                                     // Å from A + ring
    "\u212b",                                      // ANGSTROM SIGN, a singleton
    "\u2126",                                      // OHM SIGN
    "\u212a",                                      // KELVIN SIGN
    "a\u0323\u0302",                               // marks reordered and composed
    "a\u0302\u0323",
    "\u1100\u1161\u11a8",                          // Hangul jamo compose to a syllable
    "\u1e9e",                                      // capital sharp s
    "\u01c4 \u01c5 \u01c6",                        // DŽ in its three cases
    "\u1fbc",                                      // alpha with prosgegrammeni (titlecase)
    "\u2160\u216b",                                // Roman numerals
    "\uff21\uff22\uff23",                          // full-width letters
    "\u13a0\u13a1",                                // Cherokee
    "\u1c90\u1c91",                                // Georgian Mtavruli
    "\U00010400",                                  // Deseret, outside the BMP
    "\u00c5ngstr\u00f6m CAF\u00c9 \u00e9t\u00e9",
    "Stra\u00dfe",
    "\u65e5\u672c\u8a9e \U0001f600",
};

TEST(FoldText, AgreesWithPython) {
    std::string args;
    for (const auto& s : FOLD_TABLE) args += " " + (s.empty() ? std::string("''") : zorva_test::to_hex(s));
    const auto out = zorva_test::run_python("fold.py", args);
    ASSERT_TRUE(out);
    const auto rows = zorva_test::tab_rows(*out);
    ASSERT_EQ(rows.size(), FOLD_TABLE.size());
    for (std::size_t i = 0; i < FOLD_TABLE.size(); ++i)
        EXPECT_EQ(zq::fold_text(FOLD_TABLE[i]), zorva_test::from_hex(rows[i][0])) << "entry " << i;
}

TEST(FoldText, KnownForms) {
    EXPECT_EQ(zq::fold_text("\u039f\u0394\u039f\u03a3"), "\u03bf\u03b4\u03bf\u03c2");
    EXPECT_EQ(zq::fold_text("\u0130"), "i\u0307");
    EXPECT_EQ(zq::fold_text("E\u0301"), "\u00e9");
    // Ill-formed bytes become U+FFFD rather than failing.
    EXPECT_EQ(zq::fold_text("A\xff"), "a\ufffd");
}

TEST(TextMatches, SearchesEachPhotoText) {
    const zorva::catalog::model::TextList keywords = {"Places|\u00c9cosse", "Travel"};
    zq::PhotoText photo{.file_name = "IMG_0042.CR3",
                        .title = "Sunset",
                        .caption = "",
                        .camera = "Canon EOS R5",
                        .lens = "RF 24-70mm",
                        .location = "Edinburgh",
                        .format = "CR3",
                        .keywords = keywords};
    struct Case {
        const char* word;
        bool expected;
    };
    const Case cases[] = {
        {"img_0042", true}, {"sunset", true},     {"eos r5", true},   {"24-70", true}, {"edinburgh", true},
        {"cr3", true},      {"\u00e9cosse", true}, {"places|", true}, {"travel", true}, {"beach", false},
        {"Sunset", false},  // the word arrives folded; an upper-case word finds nothing
    };
    for (const auto& c : cases) EXPECT_EQ(zq::text_matches(photo, c.word), c.expected) << c.word;
    EXPECT_TRUE(zq::text_matches(photo, zq::fold_text("E\u0301COSSE")));
}

TEST(MergedKind, ReadsTheStem) {
    struct Case {
        const char* name;
        std::optional<std::string_view> expected;
    };
    const std::optional<std::string_view> none;
    const Case cases[] = {
        {"IMG_0001-HDR-Pano-2.dng", "hdrPanorama"},
        {"Beach-pano 3.tif", "panorama"},
        {"pano-hdr-pano.jpg", "hdrPanorama"},
        {"x-hdr.dng", "hdr"},
        {"x-HDR", "hdr"},  // no extension: the whole name is the stem
        {"123.jpg", none},
        {"-hdr.jpg", "hdr"},
        {"hdr.jpg", none},
        {"x-hdr.pano.jpg", none},  // the stem is "x-hdr.pano"
        {".jpg", none},
        {"", none},
        {"1-hdr-1", "hdr"},
        {"a-hdr-pano-", "hdrPanorama"},
        {"a-hdrx.jpg", none},
    };
    for (const auto& c : cases) EXPECT_EQ(zq::merged_kind(c.name), c.expected) << c.name;
}

}  // namespace
