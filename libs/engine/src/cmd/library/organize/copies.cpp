// Virtual copies: a second catalog photo on the same file, with settings of its own, placed
// beside its original in every album and stack.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

#include <nlohmann/json.hpp>

#include "handlers.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/cmd/library/organize.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::organize {
namespace {

using Json = nlohmann::json;
namespace ops = catalog::ops;

// Builds each copy as one batch that adds the photo and places it next to its source, commits it,
// and afterwards merges the commits of the whole command. Numbering reads the catalog, which is
// why copies are built and committed one by one instead of all together. At the end the new copies
// become the selection.
constexpr std::string_view COPY_LABEL = "Create Virtual Copy";

// True for empty text as well. The unsigned char parameter matters, since isspace is undefined for
// negative values.
bool is_blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// One above the highest number in use, so gaps are not filled: with "Copy 1" and "Copy 3" the next
// is 4. Copies with other names count as 0, and the first copy gets 1.
std::uint32_t next_copy_number(const catalog::Catalog& lib, PhotoId master) {
    std::uint32_t highest = 0;
    for (const auto& [id, photo] : lib.photos())
        if (photo->copy_of == master) highest = std::max(highest, copy_number(photo->copy_name));
    return highest + 1;
}

// The copy's id and the operations that add and place it.
std::pair<PhotoId, catalog::Op> copy_ops(catalog::Catalog& lib, const catalog::model::Photo& target,
                                        const std::optional<std::string>& name) {
    // A copy of a copy belongs to the original photo, so the numbering runs over one family and
    // copies never nest.
    const PhotoId master = target.copy_of.value_or(target.id);
    const std::uint32_t number = next_copy_number(lib, master);
    catalog::model::Photo copy = target;
    copy.id = lib.alloc_photo_id();
    copy.copy_of = master;
    copy.copy_name = name ? *name : "Copy " + std::to_string(number);
    // The copy starts with the target's present settings but not its past: no versions, and a
    // history of a single step.
    copy.versions.clear();
    copy.history = {catalog::model::HistoryStep{"Virtual Copy", target.develop}};
    copy.history_cursor.reset();
    copy.deleted = false;
    // Kept aside because the photo is moved into the batch next, while the placing operations
    // still need its id.
    const PhotoId copy_id = copy.id;

    ops::Batch batch;
    batch.ops.emplace_back(ops::AddPhoto{std::move(copy)});
    for (const auto& [album_id, album] : lib.albums()) {
        if (album.smart) continue;
        auto at = std::find(album.photos.begin(), album.photos.end(), target.id);
        if (at == album.photos.end()) continue;
        std::vector<PhotoId> photos = album.photos;
        // Placed right behind the target: in an album [1, 2, 3], copy 9 of photo 2 gives [1, 2, 9,
        // 3].
        photos.insert(photos.begin() + (at - album.photos.begin()) + 1, copy_id);
        batch.ops.emplace_back(ops::SetAlbumPhotos{album_id, std::move(photos)});
    }
    if (const auto held = lib.stack_of(target.id)) {
        std::vector<PhotoId> photos = held->second->photos;
        const auto at = std::find(photos.begin(), photos.end(), target.id);
        photos.insert(at + 1, copy_id);
        batch.ops.emplace_back(ops::SetStack{held->first, std::move(photos), false});
    } else {
        // A target outside any stack gets a new one, with itself first and the copy second.
        batch.ops.emplace_back(ops::AddStack{catalog::model::Stack{lib.alloc_stack_id(), {target.id, copy_id}, false}});
    }
    return {copy_id, catalog::Op(std::move(batch))};
}

}  // namespace

// Reads the number out of a name such as "Copy 12"; 0 stands for no number. "Copy 3b" and "copy 3"
// both give 0.
std::uint32_t copy_number(const std::optional<std::string>& name) {
    constexpr std::string_view PREFIX = "Copy ";
    if (!name || !name->starts_with(PREFIX)) return 0;
    std::string_view rest = std::string_view(*name).substr(PREFIX.size());
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back()))) rest.remove_suffix(1);
    // from_chars accepts no plus sign, so it is taken off here and "Copy +3" reads as 3.
    if (rest.starts_with('+')) rest.remove_prefix(1);
    if (rest.empty()) return 0;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // Refuses trailing characters and values beyond 32 bits, so "Copy 4294967296" gives 0.
    if (ec != std::errc() || end != rest.data() + rest.size()) return 0;
    return value;
}

Outcome virtual_copy(Session& s, const Json& params) {
    auto targets = s.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    std::optional<std::string> name;
    // A blank name counts as none, which leads to the numbered default. A real name is given to
    // every copy made by this command.
    if (const auto given = str_param(params, "name"); given && !is_blank(*given)) name = std::string(*given);
    std::vector<PhotoId> made;
    for (const PhotoId id : *targets) {
        const auto* target = s.library.catalog.find_photo(id);
        if (!target) continue;
        auto [copy_id, op] = copy_ops(s.library.catalog, *target, name);
        // Each copy is committed before the next is numbered, so copies of one original count on.
        if (auto done = s.commit(COPY_LABEL, std::move(op)); !done) return std::unexpected(std::move(done.error()));
        made.push_back(copy_id);
    }
    // Each pass of the loop committed separately; merging them lets one undo take back the whole
    // command.
    UndoSteps{s}.merge(made.size(), COPY_LABEL);
    // With nothing made, the present selection and active photo stay.
    if (!made.empty()) {
        s.library.view.selection = made;
        s.library.view.active = made.back();
    }
    Json ids = Json::array();
    for (const PhotoId id : made) ids.push_back(id.value);
    return Json{{"ids", std::move(ids)}};
}

}  // namespace zorva::engine::cmd::organize
