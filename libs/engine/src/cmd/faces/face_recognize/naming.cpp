// Naming faces: one region, many faces in one step, and a whole person renamed or merged into
// another. Every change is one undo step of setMeta operations, kept out of the sidecars.

#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/catalog/ops/op.h"
#include "gallery.h"
#include "zorva/engine/cmd/faces/face_detect.h"
#include "zorva/engine/cmd/faces/face_recognize.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/meta/region.h"

namespace zorva::engine::cmd::face_recognize {

namespace {

using Json = nlohmann::json;
namespace ops = catalog::ops;

// Turns a request's JSON into a single commit of SetMeta operations, each carrying a whole edited
// copy of one photo's metadata. set_name picks a region by its index, name_faces gathers the
// listed faces photo by photo, and rename_person scans the library for faces whose key matches.
// Each one validates and collects first and commits last, so a refused request leaves the catalog
// as it was. After a successful commit they set skip_sidecar on the session and answer with what
// was changed.
constexpr std::string_view SET_NAME = "faces.setName";
constexpr std::string_view NAME_FACES = "faces.nameFaces";
constexpr std::string_view RENAME_PERSON = "faces.renamePerson";
// The error text in name_faces spells this number out, so the two must be changed together.
constexpr std::size_t MAX_FACES_AT_ONCE = 5000;

// Covers the ASCII controls, DEL and the range up to 0x9F: a tab (0x09) or 0x85 is refused, while
// a no-break space (0xA0) passes.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Trimmed text that is no longer than a name may be and holds no control character.
bool fits_name(std::string_view trimmed) {
    // The length is counted in code points rather than bytes, so a letter that takes two bytes in
    // UTF-8 uses up one place of MAX_NAME.
    const auto points = base::code_points(trimmed);
    return points.size() <= MAX_NAME && std::ranges::none_of(points, is_control);
}

// A cleared name is answered as JSON null, which is also a form name_param accepts for clearing.
Json stored(const std::optional<std::string>& name) { return name ? Json(*name) : Json(nullptr); }

// A text parameter of renamePerson, trimmed: absent, not text, or blank each have their error.
struct TextErrors {
    const char* missing;
    const char* not_text;
    const char* blank;
};
// The checks run in order and the first that fails picks the message. The trimmed text is copied
// into a string of its own, so the result does not depend on `params` staying alive.
std::expected<std::string, EngineError> trimmed_text(const Json& params, std::string_view key,
                                                     const TextErrors& errors) {
    const Json* value = param(params, key);
    if (!value) return std::unexpected(bad(RENAME_PERSON, errors.missing));
    if (!value->is_string()) return std::unexpected(bad(RENAME_PERSON, errors.not_text));
    const auto text = base::trim_white(value->get_ref<const std::string&>());
    if (text.empty()) return std::unexpected(bad(RENAME_PERSON, errors.blank));
    return std::string(text);
}

// An absent `id` and one that is not a whole number both give nullopt, on which set_name turns to
// the active photo.
std::optional<PhotoId> photo_of(const Json& params) {
    if (const Json* id = param(params, "id"))
        if (const auto n = whole_number(*id)) return PhotoId{*n};
    return std::nullopt;
}

}  // namespace

// The result has two layers: the outer error means the request was malformed, the inner nullopt
// means "clear the name". Absent, null and blank all clear. For example "  Ann " gives "Ann", "
// " gives nullopt and the number 7 gives an error.
std::expected<std::optional<std::string>, EngineError> name_param(const Json& params, std::string_view command) {
    const Json* value = param(params, "name");
    if (!value || value->is_null()) return std::optional<std::string>{};
    if (!value->is_string()) return std::unexpected(bad(command, "`name` must be text or null"));
    const auto text = base::trim_white(value->get_ref<const std::string&>());
    if (text.empty()) return std::optional<std::string>{};
    if (!fits_name(text)) return std::unexpected(bad(command, std::string(BAD_NAME)));
    return std::optional<std::string>{std::string(text)};
}

// Giving a name also drops a description that starts with the detector's mark, the one add_found
// writes for faces it adds. Other descriptions stay, and clearing a name leaves the description
// alone.
void apply_name(meta::Region& region, const std::optional<std::string>& name) {
    region.name = name;
    if (name && region.description && region.description->starts_with(face_detect::DETECTED_BY))
        region.description.reset();
}

// JSON has no NaN or infinity, so an edge that is not finite is written as null and the other
// edges keep their numbers.
Json rect_json(const geom::Rect& rect) {
    const auto number = [](double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); };
    return {{"x0", number(rect.x0)}, {"y0", number(rect.y0)}, {"x1", number(rect.x1)}, {"y1", number(rect.y1)}};
}

// The index counts all regions of the photo, and the region need not be a face here, whereas
// name_faces passes over anything that is not one.
Outcome set_name(Session& s, const Json& params) {
    const auto id = photo_of(params);
    const auto target = id ? id : s.active();
    if (!target) return std::unexpected(bad(SET_NAME, "no photo"));
    const Json* index_value = param(params, "index");
    const auto index = index_value ? whole_number(*index_value) : std::nullopt;
    if (!index) return std::unexpected(bad(SET_NAME, "missing or invalid `index`"));
    auto name = name_param(params, SET_NAME);
    if (!name) return std::unexpected(std::move(name.error()));
    const auto* photo = s.library.catalog.find_photo(*target);
    if (!photo) return std::unexpected(bad(SET_NAME, "no such photo"));
    // The catalog changes only through the commit, so the edit is made on a copy and handed over
    // as the photo's complete new metadata.
    auto meta = photo->meta;
    if (*index >= meta.regions.size()) return std::unexpected(bad(SET_NAME, "no such region"));
    apply_name(meta.regions[*index], *name);
    if (auto done = s.commit(*name ? "Name Face" : "Clear Face Name", ops::SetMeta{*target, std::move(meta)}); !done)
        return std::unexpected(std::move(done.error()));
    // Reached only when the commit went through; a failed one has returned above and leaves the
    // flag as it was.
    s.skip_sidecar = true;
    return Json{{"id", target->value}, {"index", *index}, {"name", stored(*name)}};
}

// A malformed entry rejects the whole call before any metadata is looked at. A well-formed entry
// that points to an unknown photo, a missing region or a region that is not a face is merely
// skipped, and it is an error only if no face is left.
Outcome name_faces(Session& s, const Json& params) {
    auto name = name_param(params, NAME_FACES);
    if (!name) return std::unexpected(std::move(name.error()));
    const Json* faces = param(params, "faces");
    if (!faces || !faces->is_array()) return std::unexpected(bad(NAME_FACES, "missing `faces`"));
    if (faces->size() > MAX_FACES_AT_ONCE) return std::unexpected(bad(NAME_FACES, "at most 5000 faces at a time"));
    // SetMeta replaces a photo's whole metadata, so two operations on one photo, each made from
    // the old copy, would leave only the later edit. Grouping prevents that: the faces (7,0),
    // (3,1), (7,2) become 3 with [1] and 7 with [0, 2], two operations in all.
    std::map<PhotoId, std::vector<std::uint64_t>> by_photo;
    for (const Json& face : *faces) {
        const Json* photo = param(face, "photo");
        const Json* index = param(face, "index");
        const auto photo_id = photo ? whole_number(*photo) : std::nullopt;
        const auto position = index ? whole_number(*index) : std::nullopt;
        if (!photo_id || !position)
            return std::unexpected(bad(NAME_FACES, "each face needs a `photo` and an `index`"));
        by_photo[PhotoId{*photo_id}].push_back(*position);
    }

    std::vector<catalog::Op> changes;
    std::uint64_t named = 0;
    for (const auto& [id, indices] : by_photo) {
        const auto* photo = s.library.catalog.find_photo(id);
        if (!photo) continue;
        auto meta = photo->meta;
        std::uint64_t here = 0;
        for (const auto index : indices) {
            if (index >= meta.regions.size() || !is_face(meta.regions[index])) continue;
            apply_name(meta.regions[index], *name);
            ++here;
        }
        // A photo in which no index was accepted adds no operation, so `photos` counts only those
        // with at least one named face.
        if (here == 0) continue;
        named += here;
        changes.emplace_back(ops::SetMeta{id, std::move(meta)});
    }
    if (changes.empty()) return std::unexpected(bad(NAME_FACES, "none of those faces exist"));
    // Counted now because the next line moves `changes` into the batch.
    const auto photos = changes.size();
    if (auto done = s.commit(*name ? "Name Faces" : "Clear Face Names", ops::Batch{std::move(changes)}); !done)
        return std::unexpected(std::move(done.error()));
    s.skip_sidecar = true;
    return Json{{"named", named}, {"photos", photos}, {"name", stored(*name)}};
}

Outcome rename_person(Session& s, const Json& params) {
    // A blank `from` is reported as a missing one, while a blank `to` has a message of its own.
    auto from = trimmed_text(params, "from", {"missing `from`", "`from` must be text", "missing `from`"});
    if (!from) return std::unexpected(std::move(from.error()));
    auto to = trimmed_text(params, "to", {"missing `to`", "`to` must be text", "`to` must be a name"});
    if (!to) return std::unexpected(std::move(to.error()));
    if (!fits_name(*to)) return std::unexpected(bad(RENAME_PERSON, std::string(BAD_NAME)));
    const Json* merge_value = param(params, "merge");
    // Only a JSON true allows merging; 1 or "true" leaves it false.
    const bool merge = merge_value && merge_value->is_boolean() && merge_value->get<bool>();
    // Both names are compared in lower case. Renaming "ann" to "Ann" makes f and t equal, so each
    // such face takes the first branch below, `merged` stays false, and a mere change of case
    // needs no merge flag.
    const auto f = base::to_lower(*from);
    const auto t = base::to_lower(*to);

    bool matched = false;
    bool merged = false;
    std::uint64_t renamed = 0;
    std::vector<catalog::Op> changes;
    for (const auto& [id, photo] : s.library.catalog.photos()) {
        if (!in_library(*photo)) continue;
        // Positions are noted first so that metadata is copied only for photos that really change.
        std::vector<std::size_t> noted;
        const auto& regions = photo->meta.regions;
        for (std::size_t i = 0; i < regions.size(); ++i) {
            if (!is_face(regions[i]) || !regions[i].name) continue;
            const auto n = person_key(*regions[i].name);
            if (n.empty()) continue;
            if (n == f) {
                matched = true;
                // A face already spelled exactly like `to` counts as matched but is not noted.
                // That is how "no such person" is told apart from "already their name" after the
                // loop.
                if (*regions[i].name != *to) noted.push_back(i);
            } else if (n == t) {
                merged = true;
            }
        }
        if (noted.empty()) continue;
        auto meta = photo->meta;
        // Only the name is replaced; the description is not touched, unlike in apply_name.
        for (const auto i : noted) meta.regions[i].name = *to;
        renamed += noted.size();
        changes.emplace_back(ops::SetMeta{id, std::move(meta)});
    }
    // Three refusals in a fixed order: nobody matched, nothing would change, the target name is
    // taken. With a Bob in the library, renaming Ann to Bob without merge stops at the third, and
    // the operations gathered so far are simply discarded.
    if (!matched) return std::unexpected(bad(RENAME_PERSON, "no person named " + *from));
    if (changes.empty()) return std::unexpected(bad(RENAME_PERSON, *to + " is already their name"));
    if (merged && !merge)
        return std::unexpected(
            bad(RENAME_PERSON, *to + " is already another person; pass merge: true to combine them"));
    const auto photos = changes.size();
    if (auto done = s.commit(merged ? "Merge People" : "Rename Person", ops::Batch{std::move(changes)}); !done)
        return std::unexpected(std::move(done.error()));
    s.skip_sidecar = true;
    // A person filter set to the old name follows the rename; otherwise it would go on asking for
    // a name that the faces changed here no longer carry.
    auto& person = s.library.view.filter.person;
    if (person && person_key(*person) == f) person = *to;
    return Json{{"faces", renamed}, {"photos", photos}, {"from", *from}, {"to", *to}, {"merged", merged}};
}

}  // namespace zorva::engine::cmd::face_recognize
