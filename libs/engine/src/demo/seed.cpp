// Seeding a library with the demo photos and their albums.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/session.h"

namespace zorva::engine::demo {
namespace {

using catalog::model::Album;
using catalog::model::Photo;

// A fixed text rather than the clock, so that seeding twice gives the photos the same import time.
constexpr std::string_view IMPORTED = "2026-09-28T09:30:00";
constexpr std::string_view CREATOR = "Kelvara Zorva Demo";
// Compared exactly with the scene titles in photo_of; if that scene is renamed without this
// constant, no photo gets a focus point.
constexpr std::string_view FOCUSED_TITLE = "Cosmos bloom";
// Stars by number mod 8.
constexpr std::array<std::uint8_t, 8> RATINGS = {0, 3, 4, 5, 2, 0, 4, 3};

// Edits are picked by scene number, not by position in the library. A number without a case keeps
// the default settings, so such a photo shows as unedited.
develop::settings::DevelopSettings edits_of(std::uint32_t number) {
    develop::settings::DevelopSettings doc;
    switch (number) {
        case 3:
            doc.light.highlights = -60;
            doc.light.shadows = 35;
            doc.color.vibrance = 25;
            doc.vignette().amount = -20;
            break;
        case 4:
            doc.light.exposure = 0.35;
            doc.effects.clarity = 20;
            doc.effects.dehaze = 15;
            break;
        case 9:
            doc.treatment = develop::settings::Treatment::Bw;
            doc.light.contrast = 35;
            break;
        default:
            break;
    }
    return doc;
}

// Nearly everything is derived from the scene's number, so a scene gets the same name, rating,
// flag and edits on each run; only the id comes from the catalog.
Photo photo_of(const scenes::Scene& scene, PhotoId id) {
    const std::uint32_t n = scene.number;
    // The number is padded to five digits: scene 3 gives 3 * 7 + 1200 = 1221, so "BN01221.JPG".
    Photo p = Photo::create(id, catalog::model::Source::demo(n), fmt::format("BN{:05}.JPG", n * 7 + 1200), "JPEG",
                            scene.width, scene.height, std::string(IMPORTED));
    p.captured = scene.captured;
    // An invented size of a third of a byte per pixel. The width is widened first so that the
    // product is worked out in 64 bits: 6000 x 4000 gives 8,000,000.
    p.file_size = std::uint64_t{scene.width} * scene.height / 3;
    // The remainder keeps the index inside the eight entries: number 9 reads index 1, three stars.
    p.rating = RATINGS[n % 8];
    // Numbers 1, 7, 13 are picks and 4, 10, 16 are rejects; the rest carry no flag.
    p.flag = n % 6 == 1 ? catalog::model::Flag::Pick : n % 6 == 4 ? catalog::model::Flag::Reject : catalog::model::Flag::None;
    p.develop = catalog::model::SharedSettings(edits_of(n));

    catalog::model::Meta meta;
    meta.camera = scene.camera;
    meta.lens = scene.lens;
    meta.shutter = scene.shutter;
    meta.focal_mm = scene.focal_mm;
    meta.aperture = scene.aperture;
    meta.iso = scene.iso;
    meta.location = scene.place;
    meta.title = scene.title;
    meta.creator = CREATOR;
    meta.keywords.assign(scene.keywords.begin(), scene.keywords.end());
    if (scene.title == FOCUSED_TITLE) {
        meta.focus = meta::focus::FocusPoint{geom::Rect{0.42, 0.433, 0.5, 0.487}, "AF-S", "Flexible Spot", std::nullopt};
    }
    p.meta = std::move(meta);
    return p;
}

bool has_keyword(const scenes::Scene& s, std::string_view keyword) {
    return std::ranges::find(s.keywords, keyword) != s.keywords.end();
}

Album album(AlbumId id, std::string name, std::optional<AlbumId> parent, bool folder, std::vector<PhotoId> photos) {
    Album a;
    a.id = id;
    a.name = std::move(name);
    a.parent = parent;
    a.folder = folder;
    // The cover is the first photo, read before the list is moved away on the next line. An empty
    // album, such as a folder, keeps its default cover.
    if (!photos.empty()) a.cover = photos.front();
    a.photos = std::move(photos);
    return a;
}

}  // namespace

// Works in two passes: ids are allocated and operations collected first, then the operations are
// applied in the order they were collected. Photos therefore come before the albums that list
// them, and the travel folder before the albums inside it.
void seed_catalog(catalog::Catalog& catalog) {
    const std::vector<scenes::Scene> scenes = scenes::demo_library();
    std::vector<catalog::Op> ops;
    // Runs parallel to scenes: ids[i] belongs to scenes[i]. The keyword lookup below relies on
    // this, so a scene must not be skipped in the loop without skipping it in both.
    std::vector<PhotoId> ids;
    for (const scenes::Scene& s : scenes) {
        const PhotoId id = catalog.alloc_photo_id();
        ids.push_back(id);
        ops.emplace_back(catalog::ops::AddPhoto{photo_of(s, id)});
    }

    // Allocated ahead of the other albums because they name it as their parent.
    const AlbumId travel = catalog.alloc_album_id();
    ops.emplace_back(catalog::ops::AddAlbum{album(travel, "Travel 2026", std::nullopt, true, {})});

    // Results are grouped by keyword in the order given, and follow library order within a
    // keyword. The first match becomes the album's cover, so the order of the keywords matters.
    const auto with = [&](std::initializer_list<std::string_view> keywords) {
        std::vector<PhotoId> out;
        for (std::string_view k : keywords) {
            for (std::size_t i = 0; i < scenes.size(); ++i) {
                if (has_keyword(scenes[i], k)) out.push_back(ids[i]);
            }
        }
        return out;
    };
    std::vector<PhotoId> portfolio;
    // Takes every third photo by position, 0, 3, 6 and so on, whatever its keywords.
    for (std::size_t i = 0; i < ids.size(); i += 3) portfolio.push_back(ids[i]);

    const struct {
        const char* name;
        bool in_travel;
        std::vector<PhotoId> photos;
    } albums[] = {
        {"Mountains", true, with({"mountains"})}, {"Coastlines", true, with({"ocean", "beach"})},
        {"Deserts", true, with({"desert"})},      {"Night Sky", false, with({"night"})},
        {"Garden", false, with({"flower"})},      {"Portfolio", false, portfolio},
    };
    for (const auto& a : albums) {
        const AlbumId id = catalog.alloc_album_id();
        ops.emplace_back(catalog::ops::AddAlbum{
            album(id, a.name, a.in_travel ? std::optional<AlbumId>(travel) : std::nullopt, false, a.photos)});
    }

    // Seeding is no edit of the user's: the inverses go, and a refused operation is skipped.
    for (catalog::Op& op : ops) (void)catalog.apply(std::move(op));
}

void load(Session& session) {
    seed_catalog(session.library.catalog);
    const std::vector<PhotoId>& visible = session.visible();
    if (visible.empty()) return;
    // The id is copied out of the referenced list before the view is changed, and then serves as
    // both the active photo and the whole selection.
    const PhotoId first = visible.front();
    session.library.view.active = first;
    session.library.view.selection = {first};
}

}  // namespace zorva::engine::demo
