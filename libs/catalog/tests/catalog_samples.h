// Catalogs to test against: a small fixed one and random ones, and for each kind of
// operation one that applies to a given catalog.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "model_samples.h"
#include "zorva/catalog/catalog.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva_test {

namespace zc = zorva::catalog;
namespace zo = zorva::catalog::ops;
namespace zj = zorva::json;

// The path and the name both come from the id, so photo 7 is "/p/7.jpg" named "7.jpg". The photos
// all share the folder "/p", the size and the date text; a test that needs them to differ sets the
// fields afterwards.
inline zm::Photo photo_with_id(std::uint64_t id) {
    return zm::Photo::create(zm::PhotoId{id}, zm::Source::file("/p/" + std::to_string(id) + ".jpg"),
                             std::to_string(id) + ".jpg", "JPG", 6000, 4000, "2026-09-28T09:30:00");
}

// Applies and insists on success; returns the inverse.
inline zo::Op must_apply(zc::Catalog& c, zo::Op op) {
    // The result holds either the inverse op or an error, so it must be tested before it is
    // dereferenced below.
    auto r = c.apply(std::move(op));
    // Throws instead of using an ASSERT macro, because those return from the function without a
    // value and so don't compile in one that returns an Op. The exception fails the test that
    // called.
    if (!r) throw std::runtime_error("refused: " + r.error().message());
    return std::move(*r);
}

// Photos go in through AddPhoto and not straight into the map, so the id counters move as they
// would in use: after {1, 2} the next photo id is 3.
inline zc::Catalog catalog_with_photos(std::initializer_list<std::uint64_t> ids) {
    zc::Catalog c;
    for (auto id : ids) must_apply(c, zo::AddPhoto{photo_with_id(id)});
    return c;
}

// Nothing is checked here. The photo ids and the parent may name records that don't exist, and it
// is up to apply to accept or refuse the album.
inline zm::Album plain_album(std::uint64_t id, std::string name, std::vector<zm::PhotoId> photos = {},
                             std::optional<std::uint64_t> parent = std::nullopt) {
    zm::Album a;
    a.id = zm::AlbumId{id};
    a.name = std::move(name);
    a.photos = std::move(photos);
    if (parent) a.parent = zm::AlbumId{*parent};
    return a;
}

// The photo list is passed empty, so a folder made here holds other albums only through their
// parent field.
inline zm::Album folder_album(std::uint64_t id, std::string name, std::optional<std::uint64_t> parent = std::nullopt) {
    zm::Album a = plain_album(id, std::move(name), {}, parent);
    a.folder = true;
    return a;
}

// The rules set nothing but the rating, and the photo list stays empty: which photos belong
// follows from the filter.
inline zm::Album smart_album(std::uint64_t id, std::string name, std::uint8_t rating) {
    zm::Album a = plain_album(id, std::move(name));
    zorva::catalog::query::Filter f;
    f.rating = rating;
    a.smart = f;
    return a;
}

// Draws come from one seeded engine, so the same seed and the same sequence of calls give the same
// catalog and ops on a given standard library. Adding, removing or reordering a single draw
// changes everything drawn after it.
class RandomCatalog {
public:
    explicit RandomCatalog(std::uint64_t seed) : rng_(seed) {}

    // Hands out the engine itself, not a copy: what a caller draws from it moves the sequence on
    // for this object too.
    std::mt19937_64& rng() { return rng_; }
    // Gives 0 to n - 1, so below(6) is 0 to 5. n must be at least 1, since 0 - 1 wraps round to
    // the largest 64-bit value and the draw would span the whole range.
    std::uint64_t below(std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng_); }
    bool coin() { return below(2) == 0; }

    // Photos with gaps in their ids, nested folders of albums, plain and smart albums,
    // two stacks, label names, browse stamps, keyword entries and folder records.
    zc::Catalog make() {
        zc::Catalog c;
        for (std::uint64_t id = 1; id <= 40; ++id) {
            // Leaves out 7, 14, 21, 28 and 35, so 35 photos remain and code that takes ids for
            // positions is caught.
            if (id % 7 == 0) continue;
            zm::Photo p = photo_with_id(id);
            p.rating = static_cast<std::uint8_t>(below(6));
            p.flag = static_cast<zm::Flag>(below(3));
            if (coin()) p.label = static_cast<zm::ColorLabel>(below(5));
            // Months run from 01 to 09 and days from 10 to 19, so the single drawn digits always
            // make a well-formed date. The time is fixed, so two photos can share the same moment.
            p.captured = "2024-0" + std::to_string(1 + below(9)) + "-1" + std::to_string(below(10)) + "T10:00:00";
            // The first keyword is on every photo and the second is one of K0 to K4, which gives
            // both a keyword with full coverage and some with partial coverage.
            p.meta.keywords = {"Places|Paris", "K" + std::to_string(below(5))};
            if (id % 5 == 0) p.history = {{"Import", p.develop}, {"Exposure", edited_document(0.5)}};
            // The cursor is drawn apart from the history, so it can be set on a photo with no
            // steps, and 2 equals the length of the two-step histories above.
            if (coin()) p.history_cursor = below(3);
            p.deleted = below(8) == 0;
            must_apply(c, zo::AddPhoto{std::move(p)});
        }
        must_apply(c, zo::AddAlbum{folder_album(1, "Trips")});
        // The albums nest as Trips, Europe, Paris, and each parent is added before the album that
        // names it.
        must_apply(c, zo::AddAlbum{folder_album(2, "Europe", 1)});
        zm::Album a3 = plain_album(3, "Paris", {zm::PhotoId{1}, zm::PhotoId{2}, zm::PhotoId{3}}, 2);
        a3.order = 2;
        a3.cover = zm::PhotoId{2};
        must_apply(c, zo::AddAlbum{a3});
        must_apply(c, zo::AddAlbum{smart_album(4, "Best", 4)});
        // Photo 99 is not in the catalog, as the ids end at 40; must_apply insists that an album
        // listing an absent photo is accepted.
        must_apply(c, zo::AddAlbum{plain_album(5, "Loose", {zm::PhotoId{5}, zm::PhotoId{99}})});
        must_apply(c, zo::AddStack{zm::Stack{zm::StackId{1}, {zm::PhotoId{10}, zm::PhotoId{11}}, true}});
        // Skips from 13 to 15 because 14 is a multiple of seven and was never added.
        must_apply(c, zo::AddStack{zm::Stack{zm::StackId{2}, {zm::PhotoId{12}, zm::PhotoId{13}, zm::PhotoId{15}}, false}});
        must_apply(c, zo::SetLabelName{zm::ColorLabel::Green, "Client"});
        must_apply(c, zo::SetBrowsed{"/mnt/card/DCIM", "2026-01-01T10:00:00"});
        must_apply(c, zo::SetKeyword{"Places|Paris", zorva::catalog::keywords::KeywordInfo{}});
        must_apply(c, zo::SetFolderRecord{"/p", zorva::catalog::folders::FolderRecord{zm::ColorLabel::Red}});
        return c;
    }

    // The catalog must hold at least one photo, or below is called with 0. The ids have gaps, so a
    // position is drawn and walked to rather than an id guessed.
    zm::PhotoId any_photo(const zc::Catalog& c) {
        auto it = c.photos().begin();
        std::advance(it, static_cast<std::ptrdiff_t>(below(c.photos().size())));
        return it->first;
    }

    // Gives nothing when no album fits, and then draws nothing either, so a vain search leaves the
    // random sequence where it was.
    std::optional<zm::AlbumId> album_where(const zc::Catalog& c, auto pred) {
        std::vector<zm::AlbumId> found;
        for (const auto& [id, a] : c.albums())
            if (pred(a)) found.push_back(id);
        if (found.empty()) return std::nullopt;
        return found[below(found.size())];
    }

    // Returns up to n photos that are in no stack, and fewer when the catalog runs short; the
    // caller has to allow for that.
    std::vector<zm::PhotoId> unstacked(const zc::Catalog& c, std::size_t n) {
        std::vector<zm::PhotoId> out;
        for (const auto& [id, p] : c.photos()) {
            if (!c.stack_id_of(id)) out.push_back(id);
        }
        // Shuffling comes before the cut. The other way round, the photos met first would be
        // picked every time and only their order would vary.
        std::shuffle(out.begin(), out.end(), rng_);
        if (out.size() > n) out.resize(n);
        return out;
    }

    // One operation of the kind with this index that the catalog accepts.
    zo::Op op_of_kind(std::size_t kind, const zc::Catalog& c) {
        // Drawn for every kind, even those that don't use it, so the catalog needs a photo
        // whatever the kind.
        const zm::PhotoId p = any_photo(c);
        const auto maybe_text = [&](std::string t) -> std::optional<std::string> {
            if (coin()) return std::nullopt;
            return t;
        };
        // Kinds 0 to 34 each stand for one type of op and any higher number makes a batch.
        // MEMBER_KINDS below refers to these numbers, so renumbering a case means changing that
        // table as well.
        switch (kind) {
            case 0: {
                // Starts at the counter, so the id is new, and may skip up to two: with the
                // counter at 41 it is 41, 42 or 43.
                zm::Photo photo = photo_with_id(c.next_photo() + below(3));
                photo.rating = 2;
                return zo::AddPhoto{photo};
            }
            case 1: return zo::RemovePhoto{p};
            case 2: return zo::SetRating{p, static_cast<std::uint8_t>(below(6))};
            case 3: return zo::SetFlag{p, static_cast<zm::Flag>(below(3))};
            case 4: return zo::SetLabel{p, coin() ? std::nullopt : std::optional(static_cast<zm::ColorLabel>(below(5)))};
            // The value runs from 0.0 to 9.9 in tenths; a draw of 37 gives 3.7.
            case 5: return zo::SetDevelop{p, edited_document(static_cast<double>(below(100)) / 10), "Exposure",
                                          maybe_text("2026-02-02T10:00:00")};
            case 6: {
                zm::Meta m = full_meta();
                m.keywords = {"K" + std::to_string(below(9))};
                return zo::SetMeta{p, m};
            }
            case 7: return zo::SetDeleted{p, coin()};
            case 8: return zo::SetLocal{p, coin()};
            case 9: return zo::SetVersions{p, {zm::Version{"V", "2026-02-02T10:00:00", edited_document(2.0), coin()}}};
            case 10: return zo::SetHistory{p, {zm::HistoryStep{"Crop", edited_document(3.0)}}};
            case 11: return zo::PushHistory{p, zm::HistoryStep{"Push", edited_document(4.0)}};
            case 12: return zo::SetHistoryCursor{p, coin() ? std::nullopt : std::optional<std::uint64_t>(below(5))};
            case 13: {
                const auto id = c.next_album() + below(3);
                switch (below(3)) {
                    case 0: {
                        auto folder = album_where(c, [](const zm::Album& a) { return a.folder; });
                        // The photo is listed twice on purpose, so adding an album also meets a
                        // repeated entry. Without a folder in the catalog the album goes to the
                        // top level.
                        return zo::AddAlbum{plain_album(id, "New", {p, p},
                                                        folder ? std::optional(folder->value) : std::nullopt)};
                    }
                    case 1: return zo::AddAlbum{folder_album(id, "Folder")};
                    default: return zo::AddAlbum{smart_album(id, "Smart", 3)};
                }
            }
            case 14: {
                // A leaf is an album no other names as its parent; in the catalog from make()
                // these are 3, 4 and 5. As long as there is an album and parents form no loop, one
                // exists, so the dereference below holds.
                auto leaf = album_where(c, [&](const zm::Album& a) {
                    for (const auto& [other, b] : c.albums())
                        if (b.parent == a.id) return false;
                    return true;
                });
                return zo::RemoveAlbum{*leaf};
            }
            case 15: return zo::RenameAlbum{*album_where(c, [](const zm::Album&) { return true; }), AWKWARD};
            case 16: {
                // Only albums that aren't folders are moved, so a move can never put a folder
                // inside itself or its own child. The target stays empty, meaning the top level,
                // on a lost coin or when there is no folder.
                auto a = album_where(c, [](const zm::Album& a) { return !a.folder; });
                std::optional<zm::AlbumId> to;
                if (coin()) to = album_where(c, [](const zm::Album& a) { return a.folder; });
                return zo::MoveAlbum{*a, to};
            }
            case 17: return zo::SetAlbumOrder{*album_where(c, [](const zm::Album&) { return true; }),
                                              coin() ? std::nullopt : std::optional<std::uint32_t>(below(9))};
            case 18: {
                // Folders and smart albums are passed over, so at least one plain album must
                // exist. The new list has a repeat and the id 1000, far above those make() uses.
                auto a = album_where(c, [](const zm::Album& a) { return !a.folder && !a.smart; });
                return zo::SetAlbumPhotos{*a, {p, zm::PhotoId{1000}, p}};
            }
            case 19: return zo::SetAlbumCover{*album_where(c, [](const zm::Album&) { return true; }),
                                              coin() ? std::nullopt : std::optional(p)};
            case 20: {
                // Needs a smart album in the catalog; make() adds one, album 4.
                auto a = album_where(c, [](const zm::Album& a) { return a.smart.has_value(); });
                zorva::catalog::query::Filter f;
                f.flag = zm::Flag::Pick;
                return zo::SetAlbumRules{*a, f};
            }
            case 21: {
                const zm::StackId id{c.next_stack() + below(3)};
                // Asks for two to four photos, drawn from those in no stack so that none ends up
                // in two. The catalog must still have enough of them.
                return zo::AddStack{zm::Stack{id, unstacked(c, 2 + below(3)), coin()}};
            }
            case 22: return zo::RemoveStack{std::next(c.stacks().begin(), static_cast<std::ptrdiff_t>(below(c.stacks().size())))->first};
            case 23: {
                const auto& [id, s] = *std::next(c.stacks().begin(), static_cast<std::ptrdiff_t>(below(c.stacks().size())));
                std::vector<zm::PhotoId> photos = s.photos;
                std::shuffle(photos.begin(), photos.end(), rng_);
                // The members stay the same and only their order is shuffled. Flipping collapsed
                // makes the op change something even when the shuffle returns the old order.
                return zo::SetStack{id, photos, !s.collapsed};
            }
            case 24: return zo::SetCaptured{p, maybe_text("2025-12-31T23:59:59")};
            case 25: return zo::SetAnalysis{p, coin() ? std::nullopt
                                                      : std::optional(*zm::Analysis::make(0.5f, 0.25f, 3u, true))};
            case 26: return zo::SetFile{p, "moved.jpg", zm::Source::file("/q/moved.jpg")};
            case 27: return zo::Relink{p, "found.dng", zm::Source::file("/r/found.dng"), maybe_text("DNG")};
            case 28: return zo::SetContent{p, 10, 20, 30, maybe_text("0123"), maybe_text("reason"),
                                           coin() ? "" : "0.9"};
            case 29: {
                zo::SetEmbeddedLens op{p, std::nullopt};
                if (coin()) {
                    zm::EmbeddedLens lens;
                    lens.warp = zorva::develop::settings::EmbeddedWarp{};
                    op.lens = zo::Box<zm::EmbeddedLens>(lens);
                }
                return op;
            }
            case 30: return zo::SetAsShotWb{p, coin() ? std::nullopt : std::optional(std::pair{5000.0, 3.0})};
            case 31: return zo::SetLabelName{static_cast<zm::ColorLabel>(below(5)),
                                             coin() ? std::optional<std::string>(" Named ") : std::nullopt};
            // The first path is the folder make() stamped, with a slash at the end, so the op
            // meets an entry that is there under another spelling.
            case 32: return zo::SetBrowsed{below(2) ? "/mnt/card/DCIM/" : "/x/./y", maybe_text("2026-03-03T10:00:00")};
            // The first path differs from the one make() listed only in case and blanks; the
            // second is new.
            case 33: return zo::SetKeyword{below(2) ? " places | PARIS " : "New|Word",
                                           coin() ? std::nullopt
                                                  : std::optional(zorva::catalog::keywords::KeywordInfo{{"syn"}})};
            case 34: return zo::SetFolderRecord{below(2) ? "/p/" : "/other",
                                                coin() ? std::nullopt
                                                       : std::optional(zorva::catalog::folders::FolderRecord{
                                                             zm::ColorLabel::Blue})};
            default: {
                // Members made one after another against a scratch copy, so that each
                // applies after the ones before it.
                zc::Catalog scratch = c;
                zo::Batch batch;
                const std::size_t n = below(4);
                // Leaves out adding and removing photos, albums and stacks, and the ops that need
                // an album of a certain sort or a stack. Batches are left out too, so the
                // recursion goes one level deep and no batch holds another.
                static constexpr std::size_t MEMBER_KINDS[] = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 15, 17,
                                                               19, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34};
                for (std::size_t i = 0; i < n; ++i) {
                    zo::Op member = op_of_kind(MEMBER_KINDS[below(std::size(MEMBER_KINDS))], scratch);
                    // The member is applied before it is moved into the batch, and one that is
                    // refused is dropped. The batch can thus be shorter than n, or empty.
                    if (!scratch.apply(member)) continue;
                    batch.ops.push_back(std::move(member));
                }
                return batch;
            }
        }
    }

private:
    std::mt19937_64 rng_;
};

}  // namespace zorva_test
