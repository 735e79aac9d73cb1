// The unnamed faces' list, read leniently from "faces.unnamed" and kept until the catalog
// changes (or, while faces are being indexed, for 3 seconds), and the selection rules.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/unnamed/unnamed.h"

namespace zorva::ui::panels::unnamed {

// The faces member refers to the app's own panel state, which is how functions taking a const
// scope can still change the selection and the held list.
UnnamedScope::UnnamedScope(ZorvaApp& app)
    : ViewScope(app), faces(app.panel_state().faces), caches(app.panel_state().caches) {}

namespace {

using nlohmann::json;

constexpr double REFETCH_SECONDS = 3.0;
constexpr std::size_t MOST_COMPLETIONS = 6;

// A missing key and a value that whole_number turns down look the same to the caller.
std::optional<std::uint64_t> whole_member(const json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? std::nullopt : engine::cmd::whole_number(*it);
}

// Only a JSON boolean counts: 1 or "true" reads as false, and the type test keeps get from
// throwing.
bool bool_member(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// All four numbers are needed; one missing or of another type gives no rectangle.
std::optional<geom::Rect> rect_of(const json& value) {
    if (!value.is_object()) return std::nullopt;
    double v[4];
    const char* keys[4] = {"x0", "y0", "x1", "y1"};
    for (int i = 0; i < 4; ++i) {
        const auto it = value.find(keys[i]);
        if (it == value.end() || !it->is_number()) return std::nullopt;
        v[i] = it->get<double>();
    }
    return geom::Rect{v[0], v[1], v[2], v[3]};
}

std::optional<UnnamedFace> face_of(const json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto photo = whole_member(value, "photo");
    const auto index = whole_member(value, "index");
    if (!photo || !index) return std::nullopt;
    std::optional<geom::Rect> box;
    // "view" is preferred, and "rect" is read only when "view" is absent or malformed. A face with
    // neither is dropped, since there would be nothing to show on its tile.
    if (const auto view = value.find("view"); view != value.end()) box = rect_of(*view);
    if (const auto rect = value.find("rect"); !box && rect != value.end()) box = rect_of(*rect);
    if (!box) return std::nullopt;
    UnnamedFace face{std::nullopt, *photo, *index, *box};
    if (const auto s = value.find("suggestion"); s != value.end() && s->is_object())
        if (const auto name = s->find("name"); name != s->end() && name->is_string()) face.suggestion = name->get<std::string>();
    return face;
}

// Unusable entries are skipped one by one while the total is kept as sent, so the list can be
// shorter than its total.
Unnamed parse(const json& answer) {
    Unnamed out;
    if (!answer.is_object()) return out;
    out.total = whole_member(answer, "total").value_or(0);
    out.ordered = bool_member(answer, "ordered");
    out.ready = bool_member(answer, "ready");
    if (const auto faces = answer.find("faces"); faces != answer.end() && faces->is_array())
        for (const json& entry : *faces)
            if (auto face = face_of(entry)) out.faces.push_back(std::move(*face));
    return out;
}

SharedUnnamed faces(const UnnamedScope& scope, double now) {
    auto& held = scope.faces.people;
    const catalog::ViewStamp stamp = scope.session.library.catalog.stamp();
    const std::uint64_t indexed = scope.faces.reading.indexed_faces;
    // A new stamp refetches at once, a new count of indexed faces only after the wait. A list read
    // at 10.0 with 40 faces indexed still serves at 12.5 with 55, and is read again at 13.0.
    if (auto& c = held.unnamed;
        c && c->stamp == stamp && (c->indexed_faces == indexed || now - c->time < REFETCH_SECONDS))
        return c->list;
    auto answer = scope.session.execute("faces.unnamed", json::object());
    // A failed command parses as null and gives an empty list, which is held like any other, so
    // the command is not repeated on every call.
    auto list = std::make_shared<const Unnamed>(parse(answer ? *answer : json()));
    std::set<FaceKey> listed;
    for (const auto& f : list->faces) listed.emplace(f.photo, f.index);
    // Faces that left the list leave the selection too, so no hidden face gets named; the header's
    // "all selected" test also relies on this.
    std::erase_if(held.selecting.selection, [&](const FaceKey& k) { return !listed.contains(k); });
    // The stamp and count were taken before the command ran, so a change made meanwhile shows up
    // as a difference at the next call.
    held.unnamed = ListCache{stamp, indexed, now, list};
    return list;
}

void click(Selecting& s, const Unnamed& list, std::size_t index, bool shift) {
    if (index >= list.faces.size()) return;
    // A range adds to the selection in either direction and leaves the anchor alone: anchor 5 and
    // a click on 2 add faces 2 to 5. Without an anchor, Shift acts as a plain click.
    if (shift && s.anchor) {
        const std::size_t lo = std::min(*s.anchor, index), hi = std::max(*s.anchor, index);
        // The anchor may date from a longer list; past the end, nothing is added.
        if (hi < list.faces.size())
            for (std::size_t i = lo; i <= hi; ++i) s.selection.emplace(list.faces[i].photo, list.faces[i].index);
    } else {
        const FaceKey key{list.faces[index].photo, list.faces[index].index};
        // erase returns 0 for a key that was not selected, so this line toggles.
        if (!s.selection.erase(key)) s.selection.insert(key);
        s.anchor = index;
    }
    s.focus_request = !s.selection.empty();
}

std::optional<std::string> common_suggestion(const Unnamed& list, const std::set<FaceKey>& selection) {
    // The outer optional tells whether a selected face was met, the inner one is that face's
    // suggestion. Ann and Ann give Ann; Ann and a face without a suggestion give nothing.
    std::optional<std::optional<std::string>> seen;
    for (const auto& f : list.faces) {
        if (!selection.contains({f.photo, f.index})) continue;
        if (seen && *seen != f.suggestion) return std::nullopt;
        seen = f.suggestion;
    }
    return seen ? *seen : std::nullopt;
}

std::vector<std::string> completions(std::span<const std::string> names, std::string_view typed) {
    const std::string prefix = base::to_lower(base::trim_white(typed));
    std::vector<std::string> out;
    if (prefix.empty()) return out;
    for (const auto& name : names) {
        if (out.size() == MOST_COMPLETIONS) break;
        const std::string lower = base::to_lower(name);
        // Case is ignored, and a name equal to the typed text is left out because there is nothing
        // to complete: "ann" offers "Anna" but not "Ann".
        if (lower.starts_with(prefix) && lower != prefix) out.push_back(name);
    }
    return out;
}

// All the faces go in one command under one name.
void name(const UnnamedScope& scope, std::span<const FaceKey> faces, std::string_view name) {
    json list = json::array();
    for (const auto& [photo, index] : faces) list.push_back({{"photo", photo}, {"index", index}});
    (void)scope.commands.run_typed("faces.nameFaces", json{{"faces", std::move(list)}, {"name", name}});
}

}  // namespace zorva::ui::panels::unnamed
