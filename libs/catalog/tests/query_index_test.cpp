// The query index against the walk over every photo: random libraries, random edits (added,
// removed, retitled, rekeyworded, rated, flagged, trashed, redated, undone, redone, in
// batches too), random filters and sorts. The index must give the walk's answer, id for id
// and in order, and after every change hold what a fresh build of the same records holds.

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>
#include <nlohmann/json.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/index/query_index.h"
#include "zorva/catalog/model/album.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/query/catalog_reader.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/catalog/query/sort.h"
#include "zorva/catalog/rules/rule_set.h"

namespace {

namespace zc = zorva::catalog;
namespace zm = zorva::catalog::model;
namespace zq = zorva::catalog::query;
namespace zr = zorva::catalog::rules;
namespace zo = zorva::catalog::ops;

using Rng = std::mt19937_64;

// Texts where folding is more than ASCII lower-casing, empty ones, short ones, and ones that
// hold a longer word's three-byte runs but not the word.
const std::vector<std::string> TEXTS{
    "",           "Sunset at the Beach", "beach",     "Caf\u00e9 at NIGHT", "Cafe\u0301 owner", "\u212aelvin",
    "\u03a3\u039f\u03a6\u0399\u0391\u03a3", "\u0130stanbul", "a",  "Old town",   "e",  "EOS",  "x y",
    "\u00c4rger",  "stra\u00dfe",          "\u65e5\u672c",
    "Teach the beam",  // every three-byte run of "beach", and no "beach"
    "own a wner",
    std::string(400, 'x') + " beach caf\u00e9 " + std::string(400, 'y')};  // a long caption
const std::vector<std::string> KEYWORDS{"Travel|Spain", "Travel|France", "Travel", "Beach", "Cats", "\u00dcnter|Stra\u00dfe",
                                        "caf\u00e9s", "", "Dogs", "travel|japan"};
const std::vector<std::string> CAMERAS{"Canon EOS R5", "canon eos r5", "Sony ILCE-7M4", "", "NIKON Z 8"};
const std::vector<std::string> NAMES{"IMG_0042.CR3", "img_0042.jpg", "\u00c4rger-HDR.jpg", "Beach.DNG", "a.jpg", "e",
                                     "\u03a3\u03bf\u03c6\u03af\u03b1.heic", "DSC0001.NEF"};
const std::vector<std::string> DATES{"2024-05-17T10:00:00", "2019-12-31T23:59:59", "2026-08-10T10:30:00",
                                     "2024-05-17T10:00:00", "2021-01-01T00:00:00", "2024-05-17T09:59:59",
                                     "2024-05-18T00:00:00", "2020-02-29T12:00:00", "1999-01-01T00:00:00",
                                     "2026-08-10T10:31:00", "2024-06-01T08:00:00"};
// Words of the free-text search: one byte, two, three, longer, not ASCII, keyed words.
const std::vector<std::string> WORDS{"beach", "e",   "\u00e9",    "ca",   "eos",  "img_00", "\u03c3",   "k",
                                     "caf\u00e9", "xyz", "rating:>2", "kw:travel", "iso:<800", "\u0069\u0307", "stra",
                                     "a", "T",   "owner",  "\u65e5", "cr3",  "flag:pick", "name:img"};

template <class T>
const T& pick(Rng& rng, const std::vector<T>& from) {
    return from[rng() % from.size()];
}

zm::Meta random_meta(Rng& rng) {
    zm::Meta m;
    m.title = pick(rng, TEXTS);
    m.caption = rng() % 3 == 0 ? pick(rng, TEXTS) : "";
    m.camera = pick(rng, CAMERAS);
    m.lens = rng() % 2 ? "RF 24-70mm F2.8" : "";
    m.location = rng() % 4 == 0 ? pick(rng, TEXTS) : "";
    if (rng() % 4) m.iso = static_cast<std::uint32_t>(100u << (rng() % 5));
    if (rng() % 3) m.focal_mm = std::vector<float>{24.0f, 35.0f, 50.0f, 50.5f, 85.0f, 200.0f, 0.0f}[rng() % 7];
    const std::size_t n = rng() % 4;
    for (std::size_t i = 0; i < n; ++i) m.keywords.push_back(pick(rng, KEYWORDS));
    return m;
}

zm::Photo random_photo(Rng& rng, std::uint64_t id) {
    auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file("/p/" + std::to_string(id) + ".jpg"), pick(rng, NAMES),
                               rng() % 2 ? "JPG" : "CR3", 60, 40, pick(rng, DATES));
    p.rating = static_cast<std::uint8_t>(rng() % 6);
    p.flag = static_cast<zm::Flag>(rng() % 3);
    if (rng() % 2) p.label = static_cast<zm::ColorLabel>(rng() % 5);
    p.kind = rng() % 3 == 0 ? zm::MediaKind::Raw : zm::MediaKind::Image;
    p.deleted = rng() % 8 == 0;
    p.local = rng() % 10 == 0;
    p.file_size = rng() % 4;
    if (rng() % 5) p.captured = pick(rng, DATES);
    if (rng() % 4 == 0) p.edited = pick(rng, DATES);
    p.meta = random_meta(rng);
    return p;
}

zq::Filter random_filter(Rng& rng, const zc::Catalog& c) {
    zq::Filter f;
    const std::size_t words = rng() % 3;
    for (std::size_t i = 0; i < words; ++i) f.text += (i ? " " : "") + pick(rng, WORDS);
    if (rng() % 4 == 0) {
        f.rating = static_cast<std::uint8_t>(1 + rng() % 5);
        f.rating_op = static_cast<zq::RatingOp>(rng() % 3);
    }
    if (rng() % 6 == 0) f.flag = static_cast<zm::Flag>(rng() % 3);
    if (rng() % 6 == 0) f.label = static_cast<zm::ColorLabel>(rng() % 5);
    if (rng() % 8 == 0) f.labels = {zm::ColorLabel::Red, static_cast<zm::ColorLabel>(rng() % 5)};
    if (rng() % 8 == 0) f.kind = zm::MediaKind::Raw;
    if (rng() % 10 == 0) f.edited = rng() % 2 == 0;
    if (rng() % 6 == 0) f.deleted = true;
    if (rng() % 5 == 0) f.keyword = pick(rng, std::vector<std::string>{"travel", "Travel|Spain", "cats", "\u00fcnter", "zzz"});
    if (rng() % 6 == 0) f.camera = pick(rng, CAMERAS);
    if (rng() % 8 == 0) f.date_from = "2021-01-01";
    if (rng() % 10 == 0) f.date_to = pick(rng, std::vector<std::string>{"2024-05-17", "2024", "2024-05-17T10:00:00", "2021-01-01T00"});
    if (rng() % 10 == 0) f.date = pick(rng, std::vector<std::string>{"2024-05", "2019", "2026-08-10T10:30:00", "1999"});
    if (rng() % 10 == 0) f.date_from = pick(rng, std::vector<std::string>{"2024-05-17T10", "2030", ""});
    if (rng() % 10 == 0) f.lens = "rf";
    if (rng() % 10 == 0) f.folder = "/p";
    if (rng() % 8 == 0 && !c.photos().empty())
        for (int i = 0; i < 3; ++i) f.only.push_back(zm::PhotoId{1 + rng() % (c.next_photo() + 1)});
    if (rng() % 6 == 0 && !c.albums().empty()) {
        auto it = c.albums().begin();
        std::advance(it, static_cast<std::ptrdiff_t>(rng() % c.albums().size()));
        f.album = it->first;
    }
    if (rng() % 10 == 0) f.album = zm::AlbumId{999};
    if (rng() % 4 == 0) {
        using zr::Rule;
        const zr::Match mode = rng() % 3 ? zr::Match::All : zr::Match::Any;
        std::vector<Rule> rules{Rule::field_of("rating", "gte", static_cast<int>(rng() % 5)),
                                Rule::field_of("camera", "contains", "canon"), Rule::field_of("iso", "lte", 400),
                                Rule::field_of("focalLength", "gte", 50), Rule::field_of("focalLength", "lt", 85),
                                Rule::field_of("focalLength", "is", 50),
                                Rule::field_of("format", "is", "jpg"), Rule::field_of("keywords", "is", "spain"),
                                Rule::field_of("keywords", "notContains", "trav"),
                                Rule::field_of("captureDate", "inLast", nlohmann::json{{"n", 3}, {"unit", "years"}}),
                                Rule::field_of("album", "is", 1), Rule::field_of("title", "contains", "beach")};
        std::shuffle(rules.begin(), rules.end(), rng);
        rules.resize(1 + rng() % rules.size());
        f.rule_set = zr::RuleSet{mode, std::move(rules)};
    }
    return f;
}

zq::Sort random_sort(Rng& rng) {
    zq::Sort s;
    s.key = static_cast<zq::SortKey>(rng() % 7);
    s.ascending = rng() % 2 == 0;
    s.seed = rng() % 4;
    return s;
}

// The walk's answers: a copy of a catalog starts without an index.
void expect_same_answers(Rng& rng, const zc::Catalog& indexed, int queries) {
    ASSERT_TRUE(indexed.query_index_ready());
    const zc::Catalog walked = indexed;
    ASSERT_FALSE(walked.query_index_ready());
    for (int q = 0; q < queries; ++q) {
        const zq::Filter f = random_filter(rng, indexed);
        const zq::Sort s = random_sort(rng);
        SCOPED_TRACE(::testing::Message() << "filter " << f.describe_in(zq::CatalogReader(indexed)) << " text '" << f.text
                                          << "' sort " << static_cast<int>(s.key) << (s.ascending ? " up" : " down"));
        EXPECT_EQ(indexed.query(f, s), walked.query(f, s));
        EXPECT_EQ(indexed.count(f), walked.count(f));
        const auto by_name = [](const zm::Photo& a, const zm::Photo& b) { return a.file_name <=> b.file_name; };
        EXPECT_EQ(indexed.query(f, by_name), walked.query(f, by_name));
        std::unordered_set<zm::PhotoId> held;
        for (int i = 0; i < 3; ++i) held.insert(zm::PhotoId{1 + rng() % (indexed.next_photo() + 1)});
        const zq::Filter keep = random_filter(rng, indexed);
        EXPECT_EQ(indexed.query_keeping(f, s, held, keep), walked.query_keeping(f, s, held, keep));
    }
}

void expect_as_built(const zc::Catalog& c) {
    ASSERT_TRUE(c.query_index_ready());
    zc::Catalog fresh = c;
    fresh.build_query_index();
    EXPECT_TRUE(c.query_index()->contents() == fresh.query_index()->contents());
    EXPECT_EQ(c.query_index()->size(), c.photos().size());
}

struct Library {
    zc::Catalog catalog;
    std::vector<zc::Op> undo, redo;

    void commit(zc::Op op) {
        auto inverse = catalog.apply(std::move(op));
        if (!inverse) return;  // refused: nothing changed
        undo.push_back(std::move(*inverse));
        redo.clear();
    }
    bool step(std::vector<zc::Op>& from, std::vector<zc::Op>& to) {
        if (from.empty()) return false;
        auto inverse = catalog.apply(std::move(from.back()));
        from.pop_back();
        EXPECT_TRUE(inverse);
        if (inverse) to.push_back(std::move(*inverse));
        return true;
    }
    bool undo_one() { return step(undo, redo); }
    bool redo_one() { return step(redo, undo); }

    zm::PhotoId some_photo(Rng& rng) const {
        if (catalog.photos().empty()) return zm::PhotoId{1};
        auto it = catalog.photos().begin();
        std::advance(it, static_cast<std::ptrdiff_t>(rng() % catalog.photos().size()));
        return it->first;
    }

    zc::Op random_edit(Rng& rng) {
        const zm::PhotoId id = some_photo(rng);
        const zm::Photo* p = catalog.find_photo(id);
        switch (rng() % 9) {
            case 0: return zo::AddPhoto{random_photo(rng, catalog.next_photo())};
            case 1: return zo::RemovePhoto{id};
            case 2: {
                zm::Meta m = p ? p->meta : zm::Meta{};
                m.title = pick(rng, TEXTS);
                return zo::SetMeta{id, m};
            }
            case 3: {
                zm::Meta m = p ? p->meta : zm::Meta{};
                m.keywords = {pick(rng, KEYWORDS), pick(rng, KEYWORDS)};
                m.camera = pick(rng, CAMERAS);
                return zo::SetMeta{id, m};
            }
            case 4: return zo::SetRating{id, static_cast<std::uint8_t>(rng() % 6)};
            case 5: return zo::SetDeleted{id, rng() % 2 == 0};
            case 6: return zo::SetCaptured{id, rng() % 4 ? std::optional<std::string>(pick(rng, DATES)) : std::nullopt};
            case 7: return zo::SetFlag{id, static_cast<zm::Flag>(rng() % 3)};
            default: {
                // Many photos in one step: the orders are then merged rather than edited.
                zo::Batch batch;
                const std::size_t n = 1 + rng() % 40;
                for (std::size_t i = 0; i < n; ++i) {
                    const zm::PhotoId other = some_photo(rng);
                    if (i % 3 == 0) {
                        batch.ops.push_back(zo::SetRating{other, static_cast<std::uint8_t>(rng() % 6)});
                    } else if (i % 3 == 1) {
                        batch.ops.push_back(zo::SetCaptured{other, pick(rng, DATES)});
                    } else {
                        batch.ops.push_back(zo::AddPhoto{random_photo(rng, catalog.next_photo() + i)});
                    }
                }
                return batch;
            }
        }
    }
};

Library random_library(Rng& rng, std::size_t photos) {
    Library lib;
    for (std::size_t i = 1; i <= photos; ++i) (void)lib.catalog.apply(zo::AddPhoto{random_photo(rng, i)});
    zm::Album hand;
    hand.id = zm::AlbumId{1};
    hand.name = "Picked";
    for (std::size_t i = 1; i <= photos; i += 3) hand.photos.push_back(zm::PhotoId{i});
    (void)lib.catalog.apply(zo::AddAlbum{hand});
    zm::Album smart;
    smart.id = zm::AlbumId{2};
    smart.name = "Good";
    zq::Filter rules;
    rules.rating = 3;
    smart.smart = rules;
    (void)lib.catalog.apply(zo::AddAlbum{smart});
    return lib;
}

TEST(QueryIndex, AnswersAsTheWalkDoesThroughRandomEdits) {
    for (const std::uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        Rng rng(seed);
        Library lib = random_library(rng, 20 + rng() % 150);
        lib.catalog.build_query_index();
        expect_same_answers(rng, lib.catalog, 30);
        for (int step = 0; step < 40; ++step) {
            const auto what = rng() % 5;
            if (what == 0) {
                lib.undo_one();
            } else if (what == 1) {
                lib.redo_one();
            } else {
                lib.commit(lib.random_edit(rng));
            }
            expect_same_answers(rng, lib.catalog, 4);
            if (::testing::Test::HasFailure()) return;
        }
        expect_as_built(lib.catalog);
    }
}

// Values held by runs of many photos, so that their sets are held as bits, some of them
// ending long before the library does: the intersection a word at a time must keep none of
// the photos past a set's end.
TEST(QueryIndex, SetsHeldAsBitsEndingEarlyAnswerAsTheWalk) {
    Rng rng(53);
    zc::Catalog catalog;
    for (std::uint64_t id = 1; id <= 2000; ++id) {
        zm::Photo p = random_photo(rng, id);
        p.meta.keywords = id <= 1000 ? std::vector<std::string>{"Travel"} : std::vector<std::string>{};
        p.meta.title = id <= 1000 ? "Beach day" : id > 1400 ? "Harbour" : "Old town";
        p.meta.caption.clear();
        p.meta.location.clear();
        (void)catalog.apply(zo::AddPhoto{std::move(p)});
    }
    const zc::Catalog walked = catalog;
    catalog.build_query_index();
    for (const auto& [text, keyword] : std::vector<std::pair<std::string, std::string>>{
             {"harbour", "travel"}, {"harbour", ""}, {"beach harbour", ""}, {"beach", "travel"}, {"rating:>2 our", ""},
             {"a", "travel"}, {"day town", ""}}) {
        zq::Filter f;
        f.text = text;
        if (!keyword.empty()) f.keyword = keyword;
        SCOPED_TRACE(::testing::Message() << "text '" << text << "' keyword '" << keyword << "'");
        EXPECT_EQ(catalog.query(f, zq::Sort{}), walked.query(f, zq::Sort{}));
    }
}

// A library large enough that a word's many candidates are checked, and an order read, in
// stretches side by side: texts that hold every three-byte run of a word without the word, or
// a two-byte word's bytes apart, scattered among those that hold it, so that every stretch
// keeps some and drops some; each order read up and down.
TEST(QueryIndex, LargeLibrariesCheckedAndReadInStretchesAnswerAsTheWalk) {
    static const std::vector<std::string> TITLES{"Sunset at the Beach", "Teach the beam", "beach", "Old town",
                                                 "own a wner", "b e", "Be"};
    Rng rng(71);
    zc::Catalog catalog;
    for (std::uint64_t id = 1; id <= 70000; ++id) {
        zm::Photo p = random_photo(rng, id);
        p.meta.title = pick(rng, TITLES);
        (void)catalog.apply(zo::AddPhoto{std::move(p)});
    }
    const zc::Catalog walked = catalog;
    catalog.build_query_index();
    const std::vector<zq::Sort> sorts{zq::Sort{}, zq::Sort{.key = zq::SortKey::FileName, .ascending = true},
                                      zq::Sort{.key = zq::SortKey::Rating, .ascending = false}};
    for (const std::string text : {"", "beach", "be", "owner", "beach eos", "each", "rating:>2 beam"}) {
        zq::Filter f;
        f.text = text;
        for (std::size_t k = 0; k < sorts.size(); ++k) {
            SCOPED_TRACE(::testing::Message() << "text '" << text << "', sort " << k);
            const auto answer = catalog.query(f, sorts[k]);
            EXPECT_EQ(answer, walked.query(f, sorts[k]));
            EXPECT_EQ(catalog.count(f), answer.size());
        }
    }
}

// A library too small for stretches side by side, its orders read straight into the answer:
// every kept order up and down, answers holding every photo, most, or a few.
TEST(QueryIndex, OrdersReadAloneAnswerAsTheWalk) {
    Rng rng(73);
    Library lib = random_library(rng, 1700);
    const zc::Catalog walked = lib.catalog;
    lib.catalog.build_query_index();
    for (const std::string text : {"", "e", "a", "beach"}) {
        for (int key = 0; key < 6; ++key) {
            for (const bool up : {true, false}) {
                zq::Filter f;
                f.text = text;
                const zq::Sort sort{.key = static_cast<zq::SortKey>(key), .ascending = up};
                SCOPED_TRACE(::testing::Message() << "text '" << text << "', sort " << key << (up ? " up" : " down"));
                EXPECT_EQ(lib.catalog.query(f, sort), walked.query(f, sort));
            }
        }
    }
}

// Counts a place's set decides alone (everything shown, the trash) follow the photos added,
// trashed, restored and removed, and the undoing of each.
TEST(QueryIndex, CountsOfAPlaceFollowEveryEdit) {
    Rng rng(79);
    Library lib = random_library(rng, 60);
    lib.catalog.build_query_index();
    zq::Filter trash;
    trash.deleted = true;
    const std::vector<zq::Filter> filters{zq::Filter{}, trash};
    const auto expect_walked = [&](const char* step) {
        const zc::Catalog walked = lib.catalog;
        for (std::size_t i = 0; i < filters.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << step << ", filter " << i);
            EXPECT_EQ(lib.catalog.count(filters[i]), walked.count(filters[i]));
            EXPECT_EQ(lib.catalog.count(filters[i]), lib.catalog.query(filters[i], zq::Sort{}).size());
        }
    };
    expect_walked("built");
    const zm::PhotoId some = lib.some_photo(rng);
    const std::vector<std::pair<const char*, zc::Op>> edits{
        {"added", zo::AddPhoto{random_photo(rng, lib.catalog.next_photo())}},
        {"trashed", zo::SetDeleted{some, true}},
        {"restored", zo::SetDeleted{some, false}},
        {"removed", zo::RemovePhoto{lib.some_photo(rng)}},
    };
    for (const auto& [step, op] : edits) {
        lib.commit(op);
        expect_walked(step);
        lib.undo_one();
        expect_walked("undone");
        lib.redo_one();
        expect_walked("redone");
    }
}

// Libraries large enough that, however the build splits them among threads, a text held by
// most photos, one held by a scattered few, one held twice by a photo, a rare word in two
// texts of a photo and names each held once all come in long runs, beside file sizes of
// several bytes, and dates the orders cannot pack into a word: the build must hold what
// adding the same photos one at a time does.
TEST(QueryIndex, ABuildHoldsWhatAddingThePhotosOneAtATimeHolds) {
    struct Shape {
        const char* name;
        zm::Photo (*photo)(Rng&, std::uint64_t);
    };
    const Shape shapes[] = {
        {"one camera for most, a title for a scattered few",
         [](Rng& rng, std::uint64_t id) {
             zm::Photo p = random_photo(rng, id);
             p.meta.camera = id % 50 == 0 ? "Sony ILCE-7M4" : "Canon EOS R5";
             p.file_size = rng() % 3 ? rng() % 5'000'000'000 : 1 << 20;  // sizes of several bytes, many the same
             p.meta.title = rng() % 40 == 0 ? "Beach" : "";
             p.meta.caption.clear();
             p.meta.location.clear();
             if (id % 2001 == 0) {  // a rare text in two texts of a photo
                 p.meta.title = "Zebra";
                 p.meta.location = "Zebra crossing";
             }
             return p;
         }},
        {"names each held once, a keyword for the first half, the same text twice in a photo",
         [](Rng& rng, std::uint64_t id) {
             zm::Photo p = random_photo(rng, id);
             p.file_name = "IMG_" + std::to_string(id) + ".CR3";
             p.meta.keywords = id % 2 ? std::vector<std::string>{"Travel|Spain"} : std::vector<std::string>{};
             p.meta.title = id < 9000 ? "Caf\u00e9 owner" : pick(rng, TEXTS);
             p.meta.caption = p.meta.title;
             return p;
         }},
        {"dates past the bytes kept or differing in more bits than a word, absent, empty or a NUL; names empty or the title",
         [](Rng& rng, std::uint64_t id) {
             static const std::vector<std::string> LONG_DATES{"2024-05-17T10:00:00.123456+02:00", "2024-05-17T10:00:00.123456+01:00",
                                                              "2024-05-17T10:00:00", "2024-05-17", "2024-05-17T10:00:00.1",
                                                              "2024-05-17 caf\u00e9", ""};
             zm::Photo p = random_photo(rng, id);
             p.captured = rng() % 5 ? std::optional<std::string>(pick(rng, LONG_DATES)) : std::nullopt;
             p.imported.clear();
             for (int i = 0; i < 20; ++i) p.imported += static_cast<char>(' ' + rng() % 95);
             p.edited = rng() % 3 == 0 ? std::nullopt : std::optional<std::string>(rng() % 2 ? "" : std::string(1, '\0'));
             if (id % 3 == 0) p.file_name.clear();
             if (id % 3 == 1) p.meta.title = p.file_name;
             return p;
         }},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        Rng rng(61);
        std::vector<zm::Photo> photos;
        for (std::uint64_t id = 1; id <= 20000; ++id) photos.push_back(shape.photo(rng, id));
        std::vector<std::pair<zm::PhotoId, const zm::Photo*>> listed;
        zorva::catalog::index::QueryIndex added;
        for (const zm::Photo& p : photos) {
            listed.emplace_back(p.id, &p);
            added.add(p);
        }
        EXPECT_TRUE(zorva::catalog::index::QueryIndex::build(listed).contents() == added.contents());
    }
}

// The index made in stretches, cut at every place into two and three, joined in order: it
// holds what the build made whole holds. Parts that leave out records, or stand out of
// order, are not joined.
TEST(QueryIndex, ABuildMadeInStretchesHoldsWhatTheWholeBuildHolds) {
    namespace zi = zorva::catalog::index;
    Rng rng(97);
    std::vector<zm::Photo> photos;
    for (std::uint64_t id = 1; id <= 30; ++id) photos.push_back(random_photo(rng, id * 3));
    photos[4].captured = "2024-05-17T10:00:00.123456+02:00";  // a date the orders cannot pack
    std::vector<std::pair<zm::PhotoId, const zm::Photo*>> listed;
    std::vector<const zm::Photo*> records;
    for (const zm::Photo& p : photos) {
        listed.emplace_back(p.id, &p);
        records.push_back(&p);
    }
    const auto whole = zi::QueryIndex::build(listed).contents();
    const std::span<const zm::Photo* const> all(records);
    const auto joined = [&](std::vector<std::size_t> cuts) {
        std::vector<zi::IndexPart> parts;
        cuts.insert(cuts.begin(), 0);
        cuts.push_back(records.size());
        for (std::size_t k = 0; k + 1 < cuts.size(); ++k)
            parts.push_back(zi::QueryIndex::part(all.subspan(cuts[k], cuts[k + 1] - cuts[k]), cuts[k]));
        return zi::QueryIndex::join(std::move(parts), listed);
    };
    for (std::size_t a = 0; a <= records.size(); ++a)
        for (std::size_t b = a; b <= records.size(); ++b) {
            SCOPED_TRACE(::testing::Message() << "cut at " << a << " and " << b);
            const auto index = joined({a, b});
            ASSERT_TRUE(index);
            EXPECT_TRUE(index->contents() == whole);
        }
    std::vector<zi::IndexPart> gap;
    gap.push_back(zi::QueryIndex::part(all.first(10), 0));
    gap.push_back(zi::QueryIndex::part(all.subspan(11), 11));
    EXPECT_FALSE(zi::QueryIndex::join(std::move(gap), listed));
    std::vector<zi::IndexPart> short_of;
    short_of.push_back(zi::QueryIndex::part(all.first(29), 0));
    EXPECT_FALSE(zi::QueryIndex::join(std::move(short_of), listed));
}

// Texts changed over and over: the index's copies of them are packed again and again, and
// each photo must still be found by what it holds now.
TEST(QueryIndex, TextsChangedManyTimesOverAreSearchedAsTheWalkSearches) {
    Rng rng(83);
    Library lib = random_library(rng, 300);
    lib.catalog.build_query_index();
    for (int round = 0; round < 3000; ++round) {
        const zm::PhotoId id = lib.some_photo(rng);
        zm::Meta m = lib.catalog.find_photo(id)->meta;
        m.title = pick(rng, TEXTS) + " " + std::string(100 + rng() % 200, static_cast<char>('a' + rng() % 26));
        if (round % 7 == 0) m.title.clear();
        lib.commit(zo::SetMeta{id, m});
    }
    const zc::Catalog walked = lib.catalog;
    for (const std::string text : {"beach", "aaaa", "zzz", "e", "caf\u00e9", "img_00", "town qqq"}) {
        zq::Filter f;
        f.text = text;
        SCOPED_TRACE(::testing::Message() << "text '" << text << "'");
        EXPECT_EQ(lib.catalog.query(f, zq::Sort{}), walked.query(f, zq::Sort{}));
    }
    expect_as_built(lib.catalog);
}

TEST(QueryIndex, ACommitAnUndoAndARedoEachLeaveWhatAFreshBuildHolds) {
    Rng rng(11);
    Library lib = random_library(rng, 120);
    lib.catalog.build_query_index();
    for (int round = 0; round < 30; ++round) {
        lib.commit(lib.random_edit(rng));
        expect_as_built(lib.catalog);
        ASSERT_TRUE(lib.undo_one() || lib.undo.empty());
        expect_as_built(lib.catalog);
        lib.redo_one();
        expect_as_built(lib.catalog);
        if (::testing::Test::HasFailure()) return;
    }
}

// A build off the catalog's thread: the catalog walks until it is done, then takes it up,
// with what changed meanwhile.
TEST(QueryIndex, ABuildFinishedAfterChangesIsBroughtUpToDate) {
    Rng rng(21);
    Library lib = random_library(rng, 80);
    auto job = lib.catalog.query_index_job();
    EXPECT_FALSE(lib.catalog.query_index_ready());
    for (int i = 0; i < 10; ++i) lib.commit(lib.random_edit(rng));
    job();
    EXPECT_FALSE(lib.catalog.query_index_ready());  // changed since it began: taken up by a change
    lib.commit(zo::SetRating{lib.some_photo(rng), 5});
    expect_as_built(lib.catalog);
    expect_same_answers(rng, lib.catalog, 20);
}

TEST(QueryIndex, ABuildOfAnUnchangedCatalogIsTakenUpByAQuery) {
    Rng rng(31);
    Library lib = random_library(rng, 50);
    auto job = lib.catalog.query_index_job();
    const zq::Filter all;
    const auto walked = lib.catalog.query(all, zq::Sort{});
    lib.catalog.set_op_count(lib.catalog.op_count() + (std::uint64_t{1} << 32));  // renumbered, unchanged
    job();
    EXPECT_EQ(lib.catalog.query(all, zq::Sort{}), walked);
    EXPECT_TRUE(lib.catalog.query_index_ready());
    expect_as_built(lib.catalog);
}

// A finished build that the change log can no longer bring up to date (an album was added
// meanwhile) is not made again on the catalog's thread: a fresh build goes to the runner,
// and the catalog walks until that one is taken up, then brought up to date.
TEST(QueryIndex, ABuildThatCannotCatchUpStartsAFreshOneOffTheCatalogsThread) {
    Rng rng(41);
    Library lib = random_library(rng, 80);
    std::vector<std::move_only_function<zc::Catalog::IndexBuilt()>> handed;
    lib.catalog.start_query_index([&](std::move_only_function<zc::Catalog::IndexBuilt()> job) {
        handed.push_back(std::move(job));
        return true;
    });
    ASSERT_EQ(handed.size(), 1u);
    lib.commit(zo::AddAlbum{zm::Album{zm::AlbumId{lib.catalog.next_album()}, "Meanwhile"}});
    handed.front()();
    lib.commit(zo::SetRating{lib.some_photo(rng), 5});
    ASSERT_EQ(handed.size(), 2u);
    (void)lib.catalog.query(zq::Filter{}, zq::Sort{});
    EXPECT_FALSE(lib.catalog.query_index_ready());
    lib.commit(zo::SetRating{lib.some_photo(rng), 1});
    handed.back()();
    lib.commit(zo::SetRating{lib.some_photo(rng), 2});
    ASSERT_TRUE(lib.catalog.query_index_ready());
    EXPECT_EQ(handed.size(), 2u);
    expect_as_built(lib.catalog);
    expect_same_answers(rng, lib.catalog, 20);
}

// A repair replaces records behind the index's back: the index is made again through the
// runner, not on the catalog's thread, and the catalog walks until it is taken up.
TEST(QueryIndex, ARepairOfAnIndexedCatalogRebuildsOffTheCatalogsThread) {
    Rng rng(47);
    Library lib = random_library(rng, 60);
    auto text = nlohmann::json::parse(lib.catalog.to_snapshot());
    text["next_photo"] = 1;  // behind the ids in use: the repair moves it past them
    auto read = zc::Catalog::from_snapshot(text.dump());
    ASSERT_TRUE(read);
    zc::Catalog& catalog = *read;
    std::vector<std::move_only_function<zc::Catalog::IndexBuilt()>> handed;
    catalog.start_query_index([&](std::move_only_function<zc::Catalog::IndexBuilt()> job) {
        handed.push_back(std::move(job));
        return true;
    });
    ASSERT_EQ(handed.size(), 1u);
    handed.front()();
    ASSERT_TRUE(catalog.query_index_ready());
    ASSERT_FALSE(catalog.repair().empty());
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_FALSE(catalog.query_index_ready());
    handed.back()();
    ASSERT_TRUE(catalog.query_index_ready());
    expect_as_built(catalog);
    expect_same_answers(rng, catalog, 10);
}

// A runner that cannot start leaves the catalog walking.
TEST(QueryIndex, ARunnerThatCannotStartLeavesTheCatalogWalking) {
    Rng rng(43);
    Library lib = random_library(rng, 40);
    lib.catalog.start_query_index([](std::move_only_function<zc::Catalog::IndexBuilt()>) { return false; });
    lib.commit(zo::SetRating{lib.some_photo(rng), 3});
    (void)lib.catalog.query(zq::Filter{}, zq::Sort{});
    EXPECT_FALSE(lib.catalog.query_index_ready());
}

}  // namespace
