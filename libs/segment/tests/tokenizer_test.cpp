// The tokenizer: word splitting and merging on small hand-made vocabularies, the load errors,
// and ids and masks beside tests/py/tokenizer_reference.py over generated phrases (a byte-level
// BPE that script trains, its files written the way real ones look).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "python_session.h"
#include "shared_tools.h"
#include "zorva/segment/tokenizer.h"

namespace {

using namespace zorva::segment::tokenizer;
namespace fs = std::filesystem;

// Tests the tokenizer from its parts to the whole: words() alone, encode() on vocabularies held in
// memory, load() from files, and last a bulk comparison with the reference script. padded() builds
// the id row the encode tests expect: the start id, the given ids, an end id, then further end ids
// up to CONTEXT. So {4, 3} becomes start, 4, 3, end, end and so on. Since padding and end share
// one id, the mask is what tells them apart, and it is checked separately.
std::vector<std::uint32_t> padded(std::vector<std::uint32_t> ids) {
    ids.insert(ids.begin(), START_ID);
    ids.push_back(END_ID);
    ids.resize(CONTEXT, END_ID);
    return ids;
}

// Binary mode keeps line endings and invalid UTF-8 exactly as the case gives them. The stream is a
// temporary, so the file is closed before the function returns.
void write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(TokenizerWords, SplitsAfterNormalising) {
    // Letters run together, digits stand alone, and other marks form runs. An apostrophe starts a
    // suffix only where one is known: "don't" gives "don" and "'t", but "o'clock" leaves the
    // apostrophe by itself. In "!'t" the run of marks has already taken the apostrophe, so "t" is
    // left alone. Lowering comes before splitting: U+0130 becomes "i" and a combining dot, which
    // then splits off because it is no letter.
    const struct {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {" \t\u3000\n", {}},
        {" A  Dog\n", {"a", "dog"}},
        {"2024", {"2", "0", "2", "4"}},
        {"abc123", {"abc", "1", "2", "3"}},
        {"don't", {"don", "'t"}},
        {"they're", {"they", "'re"}},
        {"o'clock", {"o", "'", "clock"}},
        {"hello!!!", {"hello", "!!!"}},
        {"'S", {"'s"}},
        {"WE'LL 'VE 'x", {"we", "'ll", "'ve", "'", "x"}},
        {"!'t", {"!'", "t"}},
        {"ΟΔΟΣ ΣΑΣ", {"οδος", "σας"}},
        {"\u2163\u00bd\u0663x", {"\u2173", "\u00bd", "\u0663", "x"}},  // Nl is alphabetic
        {"e\u0301t\u00e9", {"e", "\u0301", "t\u00e9"}},  // marks are not alphabetic
        {"<|endoftext|>", {"<|", "endoftext", "|>"}},
        {"a\u00a0b\u2028c\u0085d", {"a", "b", "c", "d"}},
        {"\u0130x", {"i", "\u0307", "x"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Tokenizer::words(c.text), c.words) << c.text;
}

TEST(TokenizerEncode, MergesByRankAndLooksUpSymbols) {
    // "</w>" marks a symbol that ends a word, so "a" (1) and "a</w>" (7) are different entries.
    const Vocabulary vocab{{"a", 1}, {"b", 2}, {"c</w>", 3}, {"ab", 4}, {"bc</w>", 5},
                           {"aa", 6}, {"a</w>", 7}, {"dog</w>", 8}};
    // "abc" starts as a, b, c</w>. With "a b" ranked first it becomes ab, c</w>, ids 4 and 3; with
    // "b c</w>" first it becomes a, bc</w>, ids 1 and 5. A symbol the vocabulary lacks gives the
    // end id, one for each symbol.
    const struct {
        const char* merges;
        const char* text;
        std::vector<std::uint32_t> ids;
    } cases[] = {
        {"#version: 0.2\na b\nb c</w>\n", "abc", {4, 3}},
        {"b c</w>\na b\n", "abc", {1, 5}},
        {"b c</w>\r\na b\r\n", "abc", {1, 5}},
        {"nospace\n\n   \nb c</w>\na b", "abc", {1, 5}},
        {"a b\nb c</w>\na b\n", "abc", {1, 5}},  // a repeated pair keeps its later rank
        {"a b c</w>\n", "abc", {1, 2, 3}},       // the right part keeps its spaces
        {"a a\n", "aaaa", {6, 1, 7}},            // occurrences never overlap
        {"", "xyz a", {END_ID, END_ID, END_ID, 7}},
        {"d o\ndo g</w>\n", " A  Dog\n", {7, 8}},
    };
    for (const auto& c : cases) {
        const Encoded e = Tokenizer(vocab, c.merges).encode(c.text);
        EXPECT_EQ(e.ids, padded(c.ids)) << c.merges << " | " << c.text;
        // The mask covers the start id, the word ids and one end id: for two ids, positions 0 to
        // 3.
        for (std::size_t k = 0; k < CONTEXT; ++k) EXPECT_EQ(e.mask[k], k <= c.ids.size() + 1) << k;
    }
}

TEST(TokenizerEncode, CutsLongTextsAndPadsEmptyOnes) {
    const Tokenizer t(Vocabulary{{"a</w>", 5}}, "");
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += "a ";
    const Encoded cut = t.encode(forty);
    // Of the forty ids thirty are kept, since the start and end ids need the other two places. The
    // row is then full, so the mask has no false entry.
    EXPECT_EQ(cut.ids, padded(std::vector<std::uint32_t>(30, 5)));
    EXPECT_EQ(cut.mask, std::vector<bool>(CONTEXT, true));

    for (const char* text : {"", " \n\t "}) {
        const Encoded empty = t.encode(text);
        EXPECT_EQ(empty.ids, padded({}));
        std::vector<bool> mask(CONTEXT, false);
        // Start and end stay marked even when there are no words between them.
        mask[0] = mask[1] = true;
        EXPECT_EQ(empty.mask, mask);
    }
}

TEST(TokenizerLoad, ReportsTheFileAndTheReason) {
    const std::string merges = "#version: 0.2\na b\n";
    const struct {
        const char* name;
        std::string vocab;  // empty: no file
        std::string merges;
        // Kept apart from the content, so that a missing merges file and an empty one are
        // different cases.
        bool merges_file;
        std::string text;
    } cases[] = {
        {"no vocabulary", "", merges, true, "SAM 3 model: vocab.json: No such file or directory"},
        {"vocabulary not UTF-8", "{\"a\xff\": 1}", merges, true,
         "SAM 3 model: vocab.json: Invalid or incomplete multibyte or wide character"},
        {"id above 32 bits", "{\"a\": 4294967296}", merges, true,
         "SAM 3 model: vocab.json: invalid value: integer `4294967296`, expected u32 at line 1 column 5"},
        {"trailing data", "{\"a\": 1} x", merges, true,
         "SAM 3 model: vocab.json: malformed JSON (JSON document ended early in the middle of an object or array.) "
         "at line 1 column 0"},
        {"not an object", "[1]", merges, true,
         "SAM 3 model: vocab.json: invalid type: sequence, expected a map at line 1 column 0"},
        {"negative id", "{\"a\": -1}", merges, true,
         "SAM 3 model: vocab.json: invalid value: integer `-1`, expected u32 at line 1 column 5"},
        {"no merges", "{\"a\": 1}", "", false, "SAM 3 model: merges.txt: No such file or directory"},
        {"merges not UTF-8", "{\"a\": 1}", "a \xc0\x80\n", true,
         "SAM 3 model: merges.txt: Invalid or incomplete multibyte or wide character"},
    };
    for (const auto& c : cases) {
        zorva_test::TempDir dir;
        if (!c.vocab.empty()) write(dir.path() / "vocab.json", c.vocab);
        if (c.merges_file) write(dir.path() / "merges.txt", c.merges);
        const auto t = Tokenizer::load(dir.path());
        ASSERT_FALSE(t) << c.name;
        EXPECT_EQ(t.error().text(), c.text) << c.name;
    }

    zorva_test::TempDir dir;
    // Unusual but accepted: space around the object, a repeated key, and 4294967295, the largest
    // id that fits, one below the value refused above.
    write(dir.path() / "vocab.json", " {\"a\": 7, \"b\": 4294967295, \"a\": 1}\r\n");
    write(dir.path() / "merges.txt", merges);
    const auto t = Tokenizer::load(dir.path());
    ASSERT_TRUE(t) << t.error().text();
    EXPECT_EQ(t->encode("a").ids, padded({END_ID}));  // "a</w>" is not in the vocabulary
}

// A file that cannot be opened gives an empty vector and no error; the count check at the end of
// the next test catches that.
std::vector<char> bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TokenizerReference, GeneratedPhrasesEncodeAlike) {
    zorva_test::TempDir dir;
    std::string out;
    ASSERT_TRUE(zorva_test::shared_python().run(std::string(ZORVA_TEST_DIR) + "/py/tokenizer_reference.py",
                                                "'" + dir.path().string() + "'", out))
        << out;
    const auto t = Tokenizer::load(dir.path());
    ASSERT_TRUE(t) << t.error().text();
    const std::vector<char> phrases = bytes_of(dir.path() / "phrases.bin");
    const std::vector<char> encoded = bytes_of(dir.path() / "encoded.bin");
    // One record is CONTEXT ids of four bytes followed by CONTEXT mask bytes.
    constexpr std::size_t RECORD = CONTEXT * 5;
    std::size_t at = 0, count = 0, differing = 0;
    // A phrase is a four-byte length and then that many bytes of text. The loop ends when no whole
    // length is left.
    for (; at + 4 <= phrases.size(); ++count) {
        std::uint32_t n = 0;
        // Copied out because a length may start at any byte offset, where reading it through an
        // integer pointer would not be allowed.
        std::memcpy(&n, phrases.data() + at, 4);
        const std::string text(phrases.data() + at + 4, n);
        at += 4 + n;
        // Checked before the record is touched, so a short results file stops the test and is not
        // read past its end.
        ASSERT_LE((count + 1) * RECORD, encoded.size());
        const char* rec = encoded.data() + count * RECORD;
        std::vector<std::uint32_t> ids(CONTEXT);
        std::memcpy(ids.data(), rec, CONTEXT * 4);
        std::vector<bool> mask(CONTEXT);
        for (std::size_t k = 0; k < CONTEXT; ++k) mask[k] = rec[CONTEXT * 4 + k] != 0;
        const Encoded e = t->encode(text);
        if (e.ids != ids || e.mask != mask) {
            // Prints the first five differences and counts the rest, so that a general fault does
            // not flood the output.
            if (++differing <= 5) ADD_FAILURE() << "phrase " << count << ": " << text;
        }
    }
    // Together with the next check this shows that both files were used up: no stray bytes after
    // the last phrase and no record without one.
    EXPECT_EQ(at, phrases.size());
    EXPECT_EQ(count * RECORD, encoded.size());
    // Without a minimum, empty files would pass with nothing compared.
    EXPECT_GE(count, 10000u);
    EXPECT_EQ(differing, 0u);
}

}  // namespace
