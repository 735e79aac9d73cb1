// Reading a snapshot in one pass, the photo records on worker threads with develop
// documents shared by text, must give exactly what the two plain passes give: the same
// catalog, and for a damaged file the same error.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "catalog_samples.h"
#include "model_samples.h"
#include "rerun_child.h"
#include "temp_folder.h"
#include "zorva/catalog/journal/journal.h"
#include "zorva/catalog/store/fs_store.h"
#include "zorva/catalog/journal/snapshot.h"
#include "zorva/json/read.h"

namespace {

using namespace zorva_test;
namespace zjn = zorva::catalog::journal;
namespace zs = zorva::catalog::store;

constexpr std::uint64_t PHOTOS = 600;
// Every record on a worker, several workers.
constexpr zjn::SnapshotReading WORKERS{4, 1};

// Photos with a few documents many share, documents of their own, every optional value
// somewhere, and the other parts of a catalog around them.
zc::Catalog varied_catalog() {
    zc::Catalog c;
    for (std::uint64_t id = 1; id <= PHOTOS; ++id) {
        zm::Photo p = photo_with_id(id);
        if (id % 50 == 0) {
            p = full_photo();
            p.id = zm::PhotoId{id};
            p.copy_of = std::nullopt;
        }
        if (id % 3 == 0) p.develop = edited_document(static_cast<double>(id % 4) / 2);
        if (id % 11 == 0) p.develop = edited_document(static_cast<double>(id) / 1000);
        p.rating = static_cast<std::uint8_t>(id % 6);
        must_apply(c, zo::AddPhoto{std::move(p)});
    }
    must_apply(c, zo::AddAlbum{plain_album(1, "Trip", {zm::PhotoId{2}, zm::PhotoId{3}})});
    must_apply(c, zo::AddAlbum{smart_album(2, "Best", 5)});
    must_apply(c, zo::SetKeyword{"Places|Iceland", zorva::catalog::keywords::KeywordInfo{}});
    return c;
}

// The reading rules done the plain way: header pass, then body pass.
std::expected<zjn::SnapFile, std::string> two_passes(std::string_view text) {
    const auto corrupt = [](const zj::Error& e) {
        return zc::CatalogError::corrupt("catalog.snap: " + e.message()).message();
    };
    auto header = zj::from_text<zjn::SnapHeader>(text);
    if (!header) return std::unexpected(corrupt(header.error()));
    auto body = zj::from_text<zjn::SnapFile>(text);
    if (!body) return std::unexpected(corrupt(body.error()));
    return std::move(*body);
}

// `text` with the first `from` inside photo `id`'s record replaced by `to`.
std::string damage(std::string text, std::uint64_t id, std::string_view from, std::string_view to) {
    const std::string start = "\"" + std::to_string(id) + "\":{\"id\":" + std::to_string(id) + ",";
    const auto record = text.find(start);
    const auto at = text.find(from, record);
    if (record == std::string::npos || at == std::string::npos) throw std::runtime_error("no such text to damage");
    return text.replace(at, from.size(), to);
}

std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Read by one worker, two records with the same document text share it: the read did not
// fall back to the plain passes, which give each record its own.
bool shared_by_one_worker(const std::string& text) {
    auto one = zjn::read_snapshot(text, zjn::SnapshotReading{1, 1});
    return one && one->catalog.photo(zm::PhotoId{1})->develop.handle() ==
                      one->catalog.photo(zm::PhotoId{2})->develop.handle();
}

TEST(SnapshotRead, WorkersReadTheSameCatalogAsThePlainPasses) {
    const zc::Catalog catalog = varied_catalog();
    const std::string text = zjn::snapshot_text(42, catalog);
    for (const auto& how : {WORKERS, zjn::SnapshotReading{1, 1}, zjn::SnapshotReading{}}) {
        auto fast = zjn::read_snapshot(text, how);
        ASSERT_TRUE(fast) << fast.error().message();
        EXPECT_EQ(fast->seq, 42u);
        EXPECT_EQ(fast->version, 9u);
        EXPECT_TRUE(fast->catalog == catalog);
        EXPECT_EQ(fast->catalog.to_snapshot(), catalog.to_snapshot());
    }
    EXPECT_TRUE(shared_by_one_worker(text));
}

// Photos each with a document of its own holding a brush mask of a few strokes, and a
// radial one on some: tens of megabytes, so the records are outlined in pieces.
zc::Catalog brushed_catalog(std::uint64_t photos) {
    namespace zds = zorva::develop::settings;
    zc::Catalog c;
    for (std::uint64_t id = 1; id <= photos; ++id) {
        zm::DevelopSettings d;
        d.light.exposure = static_cast<double>(id % 200) / 100;
        zds::BrushShape brush;
        for (std::uint64_t k = 0; k < 3; ++k) {
            zds::BrushStroke stroke;
            for (std::uint64_t i = 0; i < 24; ++i)
                stroke.points.push_back({static_cast<double>((id + i) % 97) / 97, static_cast<double>(k + i) / 40});
            stroke.size = 0.02 + static_cast<double>(k) / 100;
            brush.strokes.push_back(std::move(stroke));
        }
        zds::Mask mask;
        mask.id = 1;
        mask.components.push_back({std::nullopt, zds::MaskOp::Add, false, zds::MaskShape{brush}});
        d.masks.push_back(std::move(mask));
        if (id % 3 == 0) {
            zds::Mask radial;
            radial.id = 2;
            radial.components.push_back(
                {std::nullopt, zds::MaskOp::Subtract, false, zds::MaskShape{zds::RadialShape{{0.5, 0.5}, 0.2, 0.1, 0, 50, true}}});
            d.masks.push_back(std::move(radial));
        }
        zm::Photo p = photo_with_id(id);
        p.develop = zm::SharedSettings(d);
        must_apply(c, zo::AddPhoto{std::move(p)});
    }
    return c;
}

// Large snapshots are read from their file the way the journal opens them as well as from a
// string of their own.
class SnapshotReadFile : public TempFolder {
protected:
    std::expected<zjn::LoadedSnapshot, zc::CatalogError> read_from_file(const std::string& text,
                                                                         zjn::SnapshotReading how) {
        zs::FsStore store(dir);
        if (!store.write_atomic("catalog.snap", text)) throw std::runtime_error("can't write the snapshot");
        auto held = store.read_in_place("catalog.snap", zj::TEXT_PADDING);
        if (!held || !held->has_value()) throw std::runtime_error("snapshot not read");
        return zjn::read_snapshot(std::move(**held), how);
    }
};

TEST_F(SnapshotReadFile, ALargeSnapshotOfBrushedDocumentsReadsAsThePlainPasses) {
    const zc::Catalog catalog = brushed_catalog(6000);
    const std::string good = zjn::snapshot_text(8, catalog);
    ASSERT_GT(good.size(), std::size_t{36} << 20);
    for (const auto& how : {zjn::SnapshotReading{8, 1}, zjn::SnapshotReading{}}) {
        auto fast = zjn::read_snapshot(good, how);
        ASSERT_TRUE(fast) << fast.error().message();
        EXPECT_TRUE(fast->catalog == catalog);
    }
    auto from_file = read_from_file(good, zjn::SnapshotReading{});
    ASSERT_TRUE(from_file) << from_file.error().message();
    EXPECT_TRUE(from_file->catalog == catalog);
    // A damaged brush point or shape: the plain passes' error, whatever the quick read met.
    const std::string first_point = "\"points\":[{\"x\":";
    for (const auto& text : {damage(good, 3100, first_point, first_point + "\"a\","),
                             damage(good, 3101, "\"kind\":\"brush\",", "\"kind\":\"brush\",\"kind\":\"sky\","),
                             damage(good, 3102, "\"kind\":\"radial\"", "\"kind\":\"radial\",\"rx\":1")}) {
        auto plain = two_passes(text);
        ASSERT_FALSE(plain);
        auto fast = zjn::read_snapshot(text, zjn::SnapshotReading{8, 1});
        ASSERT_FALSE(fast);
        EXPECT_EQ(fast.error().message(), plain.error());
        auto mapped = read_from_file(text, zjn::SnapshotReading{8, 1});
        ASSERT_FALSE(mapped);
        EXPECT_EQ(mapped.error().message(), plain.error());
    }
}

// Another program cuts the snapshot short as it is opened: the process goes on, the opening
// fails or reads what it had, and the file stays as the other program left it. In a fresh
// run of the test alone, so that a signal would end that run only.
TEST_F(SnapshotReadFile, ASnapshotCutShortWhileOpenedIsAnErrorNotASignal) {
    if (std::getenv("ZORVA_CUT_SNAPSHOT_CHILD") == nullptr) {
        const auto child = zorva_test::rerun_in_child("SnapshotReadFile.ASnapshotCutShortWhileOpenedIsAnErrorNotASignal",
                                                      {{"ZORVA_CUT_SNAPSHOT_CHILD", "1"}}, 1);
        EXPECT_TRUE(child.ok) << child.text;
        EXPECT_NE(child.text.find("[  PASSED  ] 1 test"), std::string::npos) << child.text;
        return;
    }
    const zc::Catalog catalog = brushed_catalog(6000);
    const std::string good = zjn::snapshot_text(8, catalog);
    ASSERT_GT(good.size(), std::size_t{36} << 20);
    const auto snap = dir / "catalog.snap";
    constexpr off_t CUT_TO = off_t{1} << 20;
    zs::FsStore store(dir);

    // Cut once its bytes are held: what was read is the process's own.
    ASSERT_TRUE(store.write_atomic("catalog.snap", good));
    auto held = store.read_in_place("catalog.snap", zj::TEXT_PADDING);
    ASSERT_TRUE(held && held->has_value());
    ASSERT_EQ(::truncate(snap.c_str(), CUT_TO), 0);
    auto read = zjn::read_snapshot(std::move(**held), zjn::SnapshotReading{4, 1});
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_TRUE(read->catalog == catalog);

    // Cut before the opening: a short file is an error, and it is left as it is.
    auto cut = zjn::Journal::open(std::make_unique<zs::FsStore>(dir));
    ASSERT_FALSE(cut);
    EXPECT_NE(cut.error().message().find("catalog.snap"), std::string::npos) << cut.error().message();
    EXPECT_EQ(std::filesystem::file_size(snap), static_cast<std::uintmax_t>(CUT_TO));

    // Cut during an opening, at moments from its start to its end.
    for (const int ms : {0, 1, 5, 20, 60, 150}) {
        SCOPED_TRACE(ms);
        ASSERT_TRUE(store.write_atomic("catalog.snap", good));
        std::thread cutter([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            (void)::truncate(snap.c_str(), CUT_TO);
        });
        auto opened = zjn::Journal::open(std::make_unique<zs::FsStore>(dir));
        cutter.join();
        if (opened) EXPECT_TRUE(opened->catalog == catalog);
        else EXPECT_EQ(std::filesystem::file_size(snap), static_cast<std::uintmax_t>(CUT_TO));
    }
}

TEST(SnapshotRead, ASnapshotTheScanCannotOutlineIsReadWholeAlike) {
    // An escaped root key stops the scan that takes the photo records out; the one pass
    // then takes each record's text as it meets it.
    const zc::Catalog catalog = varied_catalog();
    std::string text = zjn::snapshot_text(5, catalog);
    text.replace(text.find("\"seq\""), 5, "\"s\\u0065q\"");
    ASSERT_NE(text.find("s\\u0065q"), std::string::npos);
    auto fast = zjn::read_snapshot(text, WORKERS);
    ASSERT_TRUE(fast) << fast.error().message();
    EXPECT_EQ(fast->seq, 5u);
    EXPECT_TRUE(fast->catalog == catalog);
    EXPECT_TRUE(shared_by_one_worker(text));
}

TEST(SnapshotRead, IdenticalDocumentsAreSharedAndStillRepaired) {
    // Two records with the same document text, out of range and with a key nobody knows:
    // both get the repaired document, one copy of it when one worker reads them both.
    std::string text = zjn::snapshot_text(1, varied_catalog());
    for (std::uint64_t id : {7, 499})
        text = damage(text, id, "\"exposure\":0.0", "\"exposure\":99.0,\"someday\":[1,{\"x\":null}]");
    auto fast = zjn::read_snapshot(text, zjn::SnapshotReading{1, 1});
    auto plain = two_passes(text);
    ASSERT_TRUE(fast) << fast.error().message();
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_TRUE(fast->catalog == plain->catalog);
    auto workers = zjn::read_snapshot(text, WORKERS);
    ASSERT_TRUE(workers) << workers.error().message();
    EXPECT_TRUE(workers->catalog == plain->catalog);
    const auto a = fast->catalog.photo(zm::PhotoId{7});
    const auto b = fast->catalog.photo(zm::PhotoId{499});
    EXPECT_EQ(a->develop, plain->catalog.photo(zm::PhotoId{7})->develop);
    EXPECT_NE(a->develop->light.exposure, 99.0);
    EXPECT_EQ(a->develop.handle(), b->develop.handle());
}

TEST(SnapshotRead, RepeatedTextsAreHeldOnce) {
    // A camera, lens and keywords many photos share are one text each when one worker reads
    // them; texts that differ stay apart.
    zc::Catalog c;
    for (std::uint64_t id = 1; id <= 3; ++id) {
        zm::Photo p = photo_with_id(id);
        p.meta.camera = "Canon EOS R5";
        p.meta.lens = id == 3 ? "RF50mm F1.8 STM" : "RF24-70mm F2.8 L IS USM";
        p.meta.keywords = {"Places|Iceland|Reykjavik", id == 3 ? "Sky" : "Sea"};
        p.meta.title = "Harbour at dawn, first light";
        must_apply(c, zo::AddPhoto{std::move(p)});
    }
    auto read = zjn::read_snapshot(zjn::snapshot_text(1, c), zjn::SnapshotReading{1, 1});
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_TRUE(read->catalog == c);
    const zm::Meta& a = read->catalog.photo(zm::PhotoId{1})->meta;
    const zm::Meta& b = read->catalog.photo(zm::PhotoId{2})->meta;
    const zm::Meta& other = read->catalog.photo(zm::PhotoId{3})->meta;
    EXPECT_EQ(a.camera.data(), other.camera.data());
    EXPECT_EQ(a.lens.data(), b.lens.data());
    EXPECT_NE(a.lens.data(), other.lens.data());
    EXPECT_EQ(a.keywords[0].data(), other.keywords[0].data());
    EXPECT_EQ(a.keywords[1].data(), b.keywords[1].data());
    EXPECT_EQ(other.keywords[1], "Sky");
    EXPECT_EQ(a.title, b.title);
}

// The texts a record shares are the same whether a snapshot's read or the catalog's change
// shares them: the ones its JSON reads through the pool, every one of them, and no other.
TEST(SnapshotRead, ReadAndChangeShareTheSameTexts) {
    struct Text {
        const char* name;
        zm::CompactText zm::Meta::*member;
        bool shared;
    };
    const std::vector<Text> texts = {
        {"camera", &zm::Meta::camera, true},
        {"lens", &zm::Meta::lens, true},
        {"location", &zm::Meta::location, true},
        {"title", &zm::Meta::title, false},
        {"caption", &zm::Meta::caption, false},
        {"shutter", &zm::Meta::shutter, true},
        {"city", &zm::Meta::city, true},
        {"state", &zm::Meta::state, true},
        {"country", &zm::Meta::country, true},
        {"alt_text", &zm::Meta::alt_text, false},
        {"extended_description", &zm::Meta::extended_description, false},
        {"copyright", &zm::Meta::copyright, true},
        {"usage_terms", &zm::Meta::usage_terms, true},
        {"copyright_url", &zm::Meta::copyright_url, true},
        {"creator", &zm::Meta::creator, true},
    };
    // Two photos added apart and one given its metadata after: each text its own until shared.
    zc::Catalog c;
    for (std::uint64_t id = 1; id <= 3; ++id) {
        zm::Photo p = photo_with_id(id);
        p.format = std::string("ARW");
        if (id < 3) p.meta = full_meta();
        must_apply(c, zo::AddPhoto{std::move(p)});
    }
    must_apply(c, zo::SetMeta{zm::PhotoId{3}, full_meta()});
    auto read = zjn::read_snapshot(zjn::snapshot_text(1, c), zjn::SnapshotReading{1, 1});
    ASSERT_TRUE(read) << read.error().message();
    ASSERT_TRUE(read->catalog == c);
    for (const zc::Catalog* catalog : {&c, &read->catalog}) {
        SCOPED_TRACE(catalog == &c ? "changed" : "read");
        const zm::Photo& a = *catalog->photo(zm::PhotoId{1});
        for (std::uint64_t id = 2; id <= 3; ++id) {
            const zm::Photo& b = *catalog->photo(zm::PhotoId{id});
            for (const Text& t : texts) {
                ASSERT_FALSE((a.meta.*t.member).empty()) << t.name;
                EXPECT_EQ((a.meta.*t.member).data() == (b.meta.*t.member).data(), t.shared) << t.name;
            }
            ASSERT_EQ(a.meta.keywords.size(), b.meta.keywords.size());
            for (std::size_t k = 0; k < a.meta.keywords.size(); ++k)
                if (!a.meta.keywords[k].empty()) EXPECT_EQ(a.meta.keywords[k].data(), b.meta.keywords[k].data());
        }
        EXPECT_EQ(a.format.data(), catalog->photo(zm::PhotoId{2})->format.data());
    }
}

TEST(SnapshotRead, DocumentsAlikeButForOneDigitStayApart) {
    // Texts of one length that differ in a single byte: the sharing tells them apart by
    // their whole text, however it finds candidates, and the one met just before is no match.
    zc::Catalog catalog;
    for (std::uint64_t id = 1; id <= 90; ++id) {
        zm::Photo p = photo_with_id(id);
        p.develop = edited_document(static_cast<double>(id % 9 + 1) / 10);
        must_apply(catalog, zo::AddPhoto{std::move(p)});
    }
    const std::string text = zjn::snapshot_text(2, catalog);
    for (const auto& how : {zjn::SnapshotReading{1, 1}, WORKERS}) {
        auto fast = zjn::read_snapshot(text, how);
        ASSERT_TRUE(fast) << fast.error().message();
        EXPECT_TRUE(fast->catalog == catalog);
    }
    auto one = zjn::read_snapshot(text, zjn::SnapshotReading{1, 1});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->catalog.photo(zm::PhotoId{1})->develop.handle(), one->catalog.photo(zm::PhotoId{10})->develop.handle());
    EXPECT_NE(one->catalog.photo(zm::PhotoId{1})->develop.handle(), one->catalog.photo(zm::PhotoId{2})->develop.handle());
}

struct Damaged {
    const char* what;
    std::string text;
};

std::vector<Damaged> damaged_snapshots(const std::string& good) {
    const auto photos_at = good.find("\"photos\":{");
    return {
        {"a value of the wrong type in a middle record", damage(good, 299, "\"width\":6000", "\"width\":-1")},
        {"two bad records: the first one counts",
         damage(damage(good, 555, "\"rating\":", "\"rating\":\"x\",\"q\":"), 120, "\"height\":4000",
                "\"height\":true")},
        {"malformed text inside a record", damage(good, 301, "\"format\":\"JPG\"", "\"format\":JPG\"")},
        {"a key given twice inside a record", damage(good, 302, "\"rating\":", "\"rating\":1,\"rating\":")},
        {"a required key missing", damage(good, 303, "\"imported\":", "\"imported_not\":")},
        {"a record that is not an object", damage(good, 304, "{\"id\":304,", "7,\"304b\":{\"id\":304,")},
        {"a photo key that is no id", damage(good, 305, "\"305\":{", "\"x305\":{")},
        {"nesting too deep inside a document",
         damage(good, 306, "\"exposure\":0.0", "\"exposure\":0.0,\"deep\":" + nested_arrays(130))},
        {"nesting deep but allowed inside a document",
         damage(good, 307, "\"exposure\":0.0", "\"exposure\":0.0,\"deep\":" + nested_arrays(100))},
        {"a number beyond any double", damage(good, 308, "\"exposure\":0.0", "\"exposure\":1e999")},
        {"invalid UTF-8 inside a record", damage(good, 309, "\"/p/309.jpg\"", "\"/p/\xff.jpg\"")},
        {"a repeated catalog key", good.substr(0, good.size() - 2) + ",\"catalog\":{}}\n"},
        {"trailing characters", good + "x"},
        {"the photos object missing",
         good.substr(0, photos_at) + "\"photoz\":" + good.substr(photos_at + std::string_view("\"photos\":").size())},
        {"a record cut short", good.substr(0, good.find("\"400\":{") + 200)},
    };
}

TEST(SnapshotRead, ADamagedSnapshotGivesThePlainPassesError) {
    const std::string good = zjn::snapshot_text(3, varied_catalog());
    for (const auto& k : damaged_snapshots(good)) {
        SCOPED_TRACE(k.what);
        auto plain = two_passes(k.text);
        auto fast = zjn::read_snapshot(k.text, WORKERS);
        if (plain) {
            ASSERT_TRUE(fast) << fast.error().message();
            EXPECT_TRUE(fast->catalog == plain->catalog);
        } else {
            ASSERT_FALSE(fast);
            EXPECT_EQ(fast.error().message(), plain.error());
        }
    }
}

// Streamed from its file a stretch at a time, records longer than a stretch among them,
// a snapshot reads as the plain passes read it: the same catalog, and for a damaged one
// the same error.
class SnapshotStream : public TempFolder {
protected:
    // The file is replaced once its stream is open: a read that gave up on the stream and
    // read the file again would read the other catalog.
    std::expected<zjn::LoadedSnapshot, zc::CatalogError> streamed(const std::string& text, std::size_t window,
                                                                   std::size_t threads, const std::string* then = nullptr,
                                                                   std::size_t first = std::size_t{4} << 20) {
        zs::FsStore store(dir);
        if (!store.write_atomic("catalog.snap", text)) throw std::runtime_error("can't write the snapshot");
        auto in = store.read_stream("catalog.snap");
        if (!in || !in->has_value()) throw std::runtime_error("snapshot not opened");
        if (then && !store.write_atomic("catalog.snap", *then)) throw std::runtime_error("can't replace the snapshot");
        return zjn::read_snapshot(***in, store, "catalog.snap", zjn::StreamedReading{{threads, 1}, window, first});
    }
};

TEST_F(SnapshotStream, ReadsTheSameCatalogAsThePlainPasses) {
    // One record longer than the room kept before a stretch read ahead.
    zc::Catalog catalog = varied_catalog();
    zm::Photo long_one = photo_with_id(PHOTOS + 1);
    long_one.meta.caption = std::string(std::size_t{3} << 20, 'c');
    must_apply(catalog, zo::AddPhoto{std::move(long_one)});
    const std::string text = zjn::snapshot_text(42, catalog);
    const std::string other = zjn::snapshot_text(7, zc::Catalog{});
    for (const std::size_t window : {std::size_t{512}, std::size_t{5000}, std::size_t{1} << 16, text.size() / 2}) {
        for (const std::size_t threads : {1, 4}) {
            SCOPED_TRACE(::testing::Message() << window << " bytes a stretch, " << threads << " threads");
            auto read = streamed(text, window, threads, &other);
            ASSERT_TRUE(read) << read.error().message();
            EXPECT_EQ(read->seq, 42u);
            EXPECT_EQ(read->version, 9u);
            EXPECT_TRUE(read->catalog == catalog);
            EXPECT_EQ(read->catalog.to_snapshot(), catalog.to_snapshot());
            // The neutral document is one for the whole library, across stretches and threads.
            EXPECT_EQ(read->catalog.photo(zm::PhotoId{1})->develop.handle(),
                      read->catalog.photo(zm::PhotoId{PHOTOS - 1})->develop.handle());
            EXPECT_EQ(read->catalog.photo(zm::PhotoId{1})->develop.handle(), zm::SharedSettings().handle());
        }
    }
}

// The photos' keys written otherwise than this program writes them (spaced, escaped,
// repeated), at the first record, among them and at the last: still read from the stream,
// as the plain passes read them.
TEST_F(SnapshotStream, KeysWrittenOtherwiseReadAsThePlainPasses) {
    const std::string text = zjn::snapshot_text(3, varied_catalog());
    const std::string other = zjn::snapshot_text(7, zc::Catalog{});
    const auto edited = [&](std::string_view from, std::string_view to) {
        std::string out = text;
        const auto at = out.find(from);
        if (at == std::string::npos) throw std::runtime_error("no such key");
        return out.replace(at, from.size(), to);
    };
    const std::string last = "\"" + std::to_string(PHOTOS) + "\":{";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"the first key spaced", edited("{\"1\":{", "{ \"1\" :{")},
        {"a key spaced", edited(",\"300\":{", ", \"300\": {")},
        {"the last key spaced", edited(last, "\"" + std::to_string(PHOTOS) + "\":\n{")},
        {"a key escaped", edited(",\"7\":{", ",\"\\u0037\":{")},
        {"a key repeated", edited(",\"9\":{", ",\"8\":{")},
        {"a key not a number", edited(",\"12\":{", ",\"1x\":{")},
    };
    for (const auto& [name, written] : cases) {
        SCOPED_TRACE(name);
        const auto plain = two_passes(written);
        for (const std::size_t threads : {1, 4}) {
            // A failing stream is read again from the file: replaced only when the read must succeed.
            auto read = streamed(written, 5000, threads, plain ? &other : nullptr);
            if (plain) {
                ASSERT_TRUE(read) << read.error().message();
                EXPECT_EQ(read->seq, 3u);
                EXPECT_TRUE(read->catalog == plain->catalog);
            } else {
                ASSERT_FALSE(read);
                EXPECT_EQ(read.error().message(), plain.error());
            }
        }
    }
}

// A small first stretch, each later one twice the last: the first ends just before a
// record's last byte, on it, on the comma after it and just after that comma.
TEST_F(SnapshotStream, StretchesGrowingFromOneEndingAtARecordsEdgeReadAlike) {
    const zc::Catalog catalog = varied_catalog();
    const std::string text = zjn::snapshot_text(5, catalog);
    const std::string other = zjn::snapshot_text(7, zc::Catalog{});
    const std::size_t comma = text.find(",\"3\":{");
    ASSERT_NE(comma, std::string::npos);
    for (const std::size_t first : {comma - 1, comma, comma + 1, comma + 2}) {
        SCOPED_TRACE(::testing::Message() << "a first stretch of " << first << " bytes");
        auto read = streamed(text, text.size(), 4, &other, first);
        ASSERT_TRUE(read) << read.error().message();
        EXPECT_EQ(read->seq, 5u);
        EXPECT_EQ(read->catalog.to_snapshot(), catalog.to_snapshot());
    }
}

TEST_F(SnapshotStream, ADamagedSnapshotGivesThePlainPassesError) {
    const std::string good = zjn::snapshot_text(3, varied_catalog());
    for (const auto& k : damaged_snapshots(good)) {
        SCOPED_TRACE(k.what);
        auto plain = two_passes(k.text);
        auto read = streamed(k.text, 4096, 4);
        if (plain) {
            ASSERT_TRUE(read) << read.error().message();
            EXPECT_TRUE(read->catalog == plain->catalog);
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().message(), plain.error());
        }
    }
}

}  // namespace
