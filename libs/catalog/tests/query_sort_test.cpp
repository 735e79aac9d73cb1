// Sort order: every key with its tie-breaks, the seeded random order, name comparison
// and the JSON form of the sort record.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "query_fixture.h"
#include "zorva/catalog/query/sort.h"
#include "zorva/json/json.h"

namespace {

using namespace zorva_test;
using zq::Sort;
using zq::SortKey;

std::vector<std::uint64_t> sorted_ids(std::vector<zm::Photo> photos, const Sort& sort) {
    std::stable_sort(photos.begin(), photos.end(), [&](const auto& a, const auto& b) { return sort.order(a, b) < 0; });
    std::vector<std::uint64_t> ids;
    for (const auto& p : photos) ids.push_back(p.id.value);
    return ids;
}

zm::Photo make(std::uint64_t id, std::string name, std::optional<std::string> captured, std::string imported) {
    zm::Photo p = photo(id, std::move(name));
    p.captured = std::move(captured);
    p.imported = std::move(imported);
    return p;
}

TEST(SortOrder, CaptureDateWithTieBreaks) {
    const std::vector<zm::Photo> photos = {
        make(1, "b.jpg", "2024-05-01T10:00:00", "2024-06-01T00:00:00"),
        make(2, "a.jpg", "2024-05-01T10:00:00", "2024-06-01T00:00:00"),  // same times: by name
        make(3, "a.jpg", "2024-05-01T10:00:00", "2024-06-01T00:00:00"),  // same name: by id
        make(4, "z.jpg", "2024-05-01T10:00:00", "2024-05-01T00:00:00"),  // earlier import first
        make(5, "x.jpg", std::nullopt, "2024-07-01T00:00:00"),
        make(6, "y.jpg", std::nullopt, "2024-01-01T00:00:00"),
        make(7, "c.jpg", "2023-01-01T00:00:00", "2024-06-01T00:00:00"),
    };
    Sort up{SortKey::CaptureDate, true};
    EXPECT_EQ(sorted_ids(photos, up), (std::vector<std::uint64_t>{6, 5, 7, 4, 2, 3, 1}));
    Sort down;  // the default: newest first, every tie-break reversed too
    EXPECT_EQ(sorted_ids(photos, down), (std::vector<std::uint64_t>{1, 3, 2, 4, 7, 5, 6}));
}

TEST(SortOrder, OtherKeys) {
    std::vector<zm::Photo> photos;
    for (std::uint64_t id = 1; id <= 4; ++id) photos.push_back(photo(id, "n.jpg"));
    photos[0].imported = "2024-02";
    photos[1].imported = "2024-01";
    photos[0].edited = "2025-01-01T00:00:00";
    photos[2].edited = "2024-01-01T00:00:00";
    photos[0].rating = 5;
    photos[3].rating = 1;
    photos[1].file_size = 10;
    photos[2].file_size = 5;
    photos[0].file_name = "B.jpg";
    photos[1].file_name = "a.jpg";
    photos[2].file_name = "A.JPG";
    photos[3].file_name = "IMG_10.jpg";
    struct Row {
        SortKey key;
        std::vector<std::uint64_t> ascending;
    };
    const std::vector<Row> rows = {
        {SortKey::ImportDate, {2, 1, 3, 4}},  // 3 and 4 import equally: by name
        {SortKey::EditDate, {2, 4, 3, 1}},    // photos without an edit first, by name
        {SortKey::FileName, {2, 3, 1, 4}},    // "a.jpg" and "A.JPG" equal by name: by id
        {SortKey::Rating, {2, 3, 4, 1}},
        {SortKey::FileSize, {1, 4, 3, 2}},
    };
    for (const auto& r : rows) {
        std::vector<std::uint64_t> want = r.ascending;
        EXPECT_EQ(sorted_ids(photos, Sort{r.key, true}), want) << static_cast<int>(r.key);
        std::reverse(want.begin(), want.end());
        EXPECT_EQ(sorted_ids(photos, Sort{r.key, false}), want) << static_cast<int>(r.key);
    }
}

TEST(SortOrder, NeverEqualForDifferentPhotos) {
    const zm::Photo a = photo(1, "same.jpg"), b = photo(2, "same.jpg");
    for (auto key : {SortKey::CaptureDate, SortKey::ImportDate, SortKey::EditDate, SortKey::FileName, SortKey::Rating,
                     SortKey::FileSize, SortKey::Random}) {
        for (bool asc : {true, false}) {
            const Sort s{key, asc};
            EXPECT_TRUE(s.order(a, b) != 0);
            EXPECT_TRUE(s.order(a, b) == (0 <=> s.order(b, a)));
            EXPECT_TRUE(s.order(a, a) == 0);
        }
    }
}

// arrange() decides most pairs on compact keys; it must give exactly the order of order(),
// also where keys tie (same second, long names alike in their first 24 bytes, names of
// exactly 24 bytes, NUL bytes, case and non-ASCII names, missing dates), in short runs and
// in long ones.
TEST(SortArrange, SameResultAsSortingByOrder) {
    using namespace std::string_literals;
    std::mt19937_64 rng(5);
    const std::vector<std::string> names = {"IMG_0001.CR3", "img_0001.cr3", "IMG_0002.CR3", "Ärger.jpg", "ärger.jpg",
                                            "Zebra.jpg", "a-very-long-file-name-shared-prefix-1.jpg",
                                            "a-very-long-file-name-shared-prefix-2.jpg", "A-VERY-LONG-FILE-NAME-SHARED-PREFIX-0.jpg",
                                            "exactly-twenty-four-.jpg", "exactly-twenty-four-.jpgx", "exactly-twenty-four-.jp",
                                            "nul"s, "nul\0"s, "nul\0x"s, "\xCE\xA3\xCE\xB9.jpg", "\xCF\x83\xCE\xB9.jpg", ""};
    const std::vector<std::optional<std::string>> dates = {std::nullopt, "2024-05-17T10:00:00", "2024-05-17T10:00:00",
                                                           "2024-05-17T10:00:00.123+02:00", "2024-05-17T10:00:00.123+01:00",
                                                           "2023-01-01T00:00:00", "2024-05-17", ""};
    for (std::uint64_t count : {400, 6000}) {
        std::vector<zm::Photo> photos;
        for (std::uint64_t id = 1; id <= count; ++id) {
            zm::Photo p = make(id, names[rng() % names.size()], dates[rng() % dates.size()],
                               rng() % 2 ? "2025-01-01T00:00:00" : "2025-01-02T00:00:00");
            p.rating = static_cast<std::uint8_t>(rng() % 3);
            p.file_size = rng() % 3 * 1000;
            if (rng() % 2) p.edited = dates[1 + rng() % (dates.size() - 1)];
            photos.push_back(std::move(p));
        }
        for (auto key : {SortKey::CaptureDate, SortKey::ImportDate, SortKey::EditDate, SortKey::FileName,
                         SortKey::Rating, SortKey::FileSize, SortKey::Random}) {
            for (bool asc : {true, false}) {
                const Sort s{key, asc, {}, 9};
                std::vector<const zm::Photo*> arranged;
                for (const auto& p : photos) arranged.push_back(&p);
                std::shuffle(arranged.begin(), arranged.end(), rng);
                s.arrange(arranged);
                std::vector<std::uint64_t> ids;
                for (const auto* p : arranged) ids.push_back(p->id.value);
                EXPECT_EQ(ids, sorted_ids(photos, s)) << count << " photos, key " << static_cast<int>(key)
                                                      << " ascending " << asc;
            }
        }
    }
}

// Where every name runs past the kept bytes with the same start, nothing but order() can
// decide; where the texts differ only past them, neither can the words.
TEST(SortArrange, LongTextsAlikeInTheirKeptBytes) {
    const std::string start = "holiday-in-the-mountains-2024-";
    const std::vector<std::vector<std::string>> cases = {
        {start + "b.jpg", start + "a.jpg", start + "C.jpg", start + "a.jpg"},
        {start + "b.jpg", "short.jpg", start + "a.jpg", start + "A.JPG"},
    };
    for (const auto& names : cases) {
        std::vector<zm::Photo> photos;
        for (std::uint64_t id = 1; id <= 600; ++id) {
            photos.push_back(make(id, names[id % names.size()] + std::to_string(id % 7), "2024-05-17T10:00:00",
                                  "2025-01-01T00:00:00." + std::string(id % 3 + 8, '0') + "1Z"));
        }
        for (auto key : {SortKey::FileName, SortKey::CaptureDate, SortKey::ImportDate}) {
            for (bool asc : {true, false}) {
                const Sort s{key, asc};
                std::vector<const zm::Photo*> arranged;
                for (const auto& p : photos) arranged.push_back(&p);
                s.arrange(arranged);
                std::vector<std::uint64_t> ids;
                for (const auto* p : arranged) ids.push_back(p->id.value);
                EXPECT_EQ(ids, sorted_ids(photos, s)) << names[0] << " key " << static_cast<int>(key) << " " << asc;
            }
        }
    }
}

TEST(SortRandom, SplitMixVector) {
    EXPECT_EQ(zq::random_key(0, zm::PhotoId{1}), 0x08b4fda8c892b50eull);
    EXPECT_EQ(zq::random_key(0, zm::PhotoId{2}), 0xd7cc9674ff5ffa39ull);
    // With seed 0, s = mix(G); the id equal to s is mixed from G alone, giving s back.
    EXPECT_EQ(zq::random_key(0, zm::PhotoId{0xe220a8397b1dcdafull}), 0xe220a8397b1dcdafull);
}

TEST(SortRandom, FixedPermutationPerSeed) {
    std::vector<zm::Photo> photos;
    for (std::uint64_t id = 1; id <= 200; ++id) photos.push_back(photo(id));
    const Sort sort{SortKey::Random, true, zorva::catalog::dates::GroupBy::Auto, 0};
    const auto first = sorted_ids(photos, sort);
    std::mt19937 rng(5);
    std::shuffle(photos.begin(), photos.end(), rng);
    EXPECT_EQ(sorted_ids(photos, sort), first);  // whatever the input order
    std::vector<std::uint64_t> identity(200);
    std::iota(identity.begin(), identity.end(), 1);
    EXPECT_NE(first, identity);  // seed 0 still shuffles
    Sort other = sort;
    other.seed = 1;
    EXPECT_NE(sorted_ids(photos, other), first);
    // Ascending follows r(id) as unsigned numbers.
    for (std::size_t i = 1; i < first.size(); ++i)
        EXPECT_LT(zq::random_key(0, zm::PhotoId{first[i - 1]}), zq::random_key(0, zm::PhotoId{first[i]}));
}

TEST(CmpName, CharacterByCharacter) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const std::vector<Case> cases = {
        {"a.jpg", "A.JPG", 0},
        {"IMG_10.jpg", "IMG_9.jpg", -1},
        {"abc", "abcd", -1},
        {"", "a", -1},
        {"\u00c4", "A", 1},            // no accent folding
        {"\u00c4b", "\u00e4a", 1},      // Ä lower-cases to ä
        {"\u0130", "i\u0307", 0},       // İ maps to i + combining dot
        {"\u0130x", "ix", 1},           // ...which sorts after a plain i
        {"\u03a3", "\u03c3", 0},        // capital sigma, one character alone: the medial form
        {"\u0391\u03a3", "\u03b1\u03c3", 0},  // even at the end of a word
        {"Z", "a", 1},
        {"_", "a", -1},                 // '_' (0x5F) before 'a' after lower-casing
        {"\xff", "\xef\xbf\xbd", 0},    // a bad byte reads as U+FFFD
    };
    for (const auto& c : cases) {
        const auto o = zq::cmp_name(c.a, c.b);
        const int sign = o < 0 ? -1 : o > 0 ? 1 : 0;
        EXPECT_EQ(sign, c.sign) << c.a << " vs " << c.b;
    }
}

TEST(SortJson, WriteAndRead) {
    EXPECT_EQ(zorva::json::to_text(Sort{}), R"({"key":"captureDate","ascending":false,"group":"auto","seed":0})");
    const Sort s{SortKey::Random, true, zorva::catalog::dates::GroupBy::Day, 18446744073709551615ull};
    EXPECT_EQ(zorva::json::from_text<Sort>(zorva::json::to_text(s)), s);
    EXPECT_EQ(zorva::json::from_value<Sort>(zorva::json::to_value(s)), s);
    EXPECT_EQ(zorva::json::from_text<Sort>("{}"), Sort{});
    EXPECT_EQ(zorva::json::from_text<Sort>(R"(["fileName", true])"), (Sort{SortKey::FileName, true}));
    EXPECT_EQ(zorva::json::from_text<Sort>(R"({"key":{"rating":null},"extra":[1,{}]})"), Sort{SortKey::Rating});

    const auto error = [](const char* text) { return zorva::json::from_text<Sort>(text).error().message(); };
    EXPECT_EQ(error(R"({"key":"name"})"),
              "unknown variant `name`, expected one of `captureDate`, `importDate`, `editDate`, `fileName`, "
              "`rating`, `fileSize`, `random` at line 1 column 13");
    EXPECT_EQ(error(R"({"seed":1,"seed":2})"), "duplicate field `seed` at line 1 column 17");
    EXPECT_TRUE(error(R"({"seed":-1})").starts_with("invalid value: integer `-1`, expected u64"));
    EXPECT_FALSE(zorva::json::from_text<Sort>(R"(["random", true, "auto", 1, 2])"));  // more than four values
    EXPECT_TRUE(error("5").starts_with("invalid type: integer `5`, expected struct Sort"));
}

}  // namespace
