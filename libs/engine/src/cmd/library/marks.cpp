// The culling marks: star rating, pick/reject flag and colour label of the target photos,
// one undo step per command, moving on to the next photo when asked.

#include <cmath>

#include <nlohmann/json.hpp>

#include "library.h"
#include "zorva/catalog/model/labels.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::library {
namespace {

using Json = nlohmann::json;
using catalog::model::ColorLabel;
using catalog::model::Flag;
using catalog::model::Photo;
namespace ops = catalog::ops;

// Turns command parameters into catalog operations for the target photos and hands them to
// commit_marks, where every handler ends once its input is accepted. Absolute marks go straight
// from photo ids to operations; relative ones pass through each_existing, because the new value
// depends on the photo's present one. Bad parameters or targets return before any commit, so a
// refused command changes no mark. The "changed" count in the answer is the number of operations
// committed, which for an absolute mark can include photos that already had the value.
constexpr std::string_view RATE = "photo.rate";

// A missing or non-boolean value counts as no, so {"advance": 1} stays on the present photo.
bool advance_asked(const Json& params) {
    const Json* advance = param(params, "advance");
    return advance && advance->is_boolean() && advance->get<bool>();
}

// The batch committed when it holds anything, then the step to the next photo when asked
// (its outcome is not the command's).
Outcome commit_marks(Session& s, std::vector<catalog::Op> changes, std::string_view label, bool advance) {
    // Counted before the move below empties the vector into the batch.
    const std::size_t changed = changes.size();
    if (changed > 0) {
        if (auto done = s.commit(label, catalog::Op(ops::Batch{std::move(changes)})); !done)
            return std::unexpected(std::move(done.error()));
    }
    // Runs even when there was nothing to commit: raising a photo already at 5 stars still moves
    // on.
    if (advance) (void)step(s, 1);
    return Json{{"changed", changed}};
}

// Every target looked up first, in order: the first that is not a photo fails the command.
// `next(photo)` gives the operation for that photo, or none to leave it as it is.
template <class Next>
Outcome each_existing(Session& s, const Json& params, std::string_view label, Next next) {
    auto targets = s.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    // These pointers into the catalog are used only until the operations are built; the commit
    // comes after the last use.
    std::vector<const Photo*> photos;
    photos.reserve(targets->size());
    for (const PhotoId id : *targets) {
        const Photo* photo = s.library.catalog.find_photo(id);
        if (!photo) return std::unexpected(catalog::CatalogError::no_such_photo(id));
        photos.push_back(photo);
    }
    std::vector<catalog::Op> changes;
    for (const Photo* photo : photos)
        if (auto op = next(*photo)) changes.push_back(std::move(*op));
    return commit_marks(s, std::move(changes), label, advance_asked(params));
}

// The same flag on every target, never moving on.
Outcome flag_all(Session& s, const Json& params, Flag flag, std::string_view label) {
    auto targets = s.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    return commit_marks(s, for_targets(*targets, [&](PhotoId id) { return ops::SetFlag{id, flag}; }), label, false);
}

// Clamping is done in int so that 0 - 1 gives -1 and then 0, with no unsigned wrap. A photo
// already at the end of the range gets no operation: 5 + 1 clamps to 5, equals the present rating
// and yields none.
std::optional<catalog::Op> rating_step(const Photo& p, int by) {
    const int next = std::clamp(int{p.rating} + by, 0, 5);
    if (next == p.rating) return std::nullopt;
    return ops::SetRating{p.id, static_cast<std::uint8_t>(next)};
}

// No operation when the flag would stay the same, so such photos are left out of the batch and the
// count.
std::optional<catalog::Op> flag_op(const Photo& p, Flag next) {
    if (next == p.flag) return std::nullopt;
    return ops::SetFlag{p.id, next};
}

}  // namespace

Outcome rate(Session& s, const Json& params) {
    const auto number = f64_req(params, "rating", RATE);
    if (!number) return std::unexpected(std::move(number.error()));
    // Fractions are cut, not rounded: 4.9 becomes 4 and 5.9 becomes 5, while 6 is refused below.
    const double whole_stars = std::trunc(*number);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    // The cast below relies on this range.
    if (!(whole_stars >= 0 && whole_stars <= 5)) return std::unexpected(bad(RATE, "rating must be 0..5"));
    auto stars = static_cast<std::uint8_t>(whole_stars);
    auto targets = s.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    const Json* toggle = param(params, "toggle");
    // The check for targets matters because all_of is true for an empty list.
    if (toggle && toggle->is_boolean() && toggle->get<bool>() && !targets->empty()) {
        // Toggling clears the rating only when every target already has it. With 3 asked, photos
        // at 3 and 3 go to 0, but photos at 3 and 2 both go to 3. An id without a photo counts as
        // not having it.
        const bool all_have_it = std::all_of(targets->begin(), targets->end(), [&](PhotoId id) {
            const auto* photo = s.library.catalog.find_photo(id);
            return photo && photo->rating == stars;
        });
        if (all_have_it) stars = 0;
    }
    return commit_marks(s, for_targets(*targets, [&](PhotoId id) { return ops::SetRating{id, stars}; }),
                        "Set Rating", advance_asked(params));
}

Outcome decrease_rating(Session& s, const Json& params) {
    return each_existing(s, params, "Decrease Rating", [](const Photo& p) { return rating_step(p, -1); });
}

Outcome increase_rating(Session& s, const Json& params) {
    return each_existing(s, params, "Increase Rating", [](const Photo& p) { return rating_step(p, 1); });
}

Outcome set_flag(Session& s, const Json& params) {
    const auto text = str_param(params, "flag");
    // Missing and unknown text both end up as an empty optional and share one error.
    const auto flag = text ? catalog::model::parse_flag(*text) : std::nullopt;
    if (!flag) return std::unexpected(bad("photo.flag", "flag must be pick|reject|none"));
    auto targets = s.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    return commit_marks(s, for_targets(*targets, [&](PhotoId id) { return ops::SetFlag{id, *flag}; }), "Set Flag",
                        advance_asked(params));
}

// The order is none, pick, reject and back to none, so each photo always gets an operation. Photos
// with different flags stay out of step with each other.
Outcome cycle_flag(Session& s, const Json& params) {
    return each_existing(s, params, "Cycle Flag", [](const Photo& p) -> std::optional<catalog::Op> {
        const Flag next = p.flag == Flag::None ? Flag::Pick : p.flag == Flag::Pick ? Flag::Reject : Flag::None;
        return ops::SetFlag{p.id, next};
    });
}

// Moves one step up the scale reject, none, pick. A picked photo is already at the top and yields
// no operation.
Outcome increase_flag(Session& s, const Json& params) {
    return each_existing(s, params, "Increase Flag Status", [](const Photo& p) {
        return flag_op(p, p.flag == Flag::Reject ? Flag::None : Flag::Pick);
    });
}

// The reverse of increase_flag: pick goes to none, none to reject, and a rejected photo stays as
// it is.
Outcome decrease_flag(Session& s, const Json& params) {
    return each_existing(s, params, "Decrease Flag Status", [](const Photo& p) {
        return flag_op(p, p.flag == Flag::Pick ? Flag::None : Flag::Reject);
    });
}

Outcome pick(Session& s, const Json& params) { return flag_all(s, params, Flag::Pick, "Flag as Pick"); }
Outcome reject(Session& s, const Json& params) { return flag_all(s, params, Flag::Reject, "Flag as Reject"); }
Outcome unflag(Session& s, const Json& params) { return flag_all(s, params, Flag::None, "Unflag"); }

Outcome set_label(Session& s, const Json& params) {
    // Left empty, this clears the label. That happens for "none" and also when the "label"
    // parameter is absent; other text has to parse.
    std::optional<ColorLabel> label;
    if (const auto text = str_param(params, "label"); text && *text != "none") {
        label = catalog::model::parse_color_label(*text);
        if (!label) return std::unexpected(bad("photo.label", "unknown label"));
    }
    auto targets = s.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    return commit_marks(s, for_targets(*targets, [&](PhotoId id) { return ops::SetLabel{id, label}; }),
                        "Set Color Label", false);
}

}  // namespace zorva::engine::cmd::library
