// Assisted culling of a shoot: focus and clipping of each photo, runs of look-alike shots
// as groups with the sharpest marked, and optional reject and pick flags, all in one undo
// step.

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "cull_handlers.h"
#include "zorva/engine/cmd/library/cull.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/photo_sources.h"
#include "zorva/meta/datetime.h"

namespace zorva::engine::cmd::cull {
namespace {

using Json = nlohmann::json;
using catalog::model::Flag;
using catalog::model::PhotoId;
namespace ops = catalog::ops;

// Measures each photo's decoded source, orders the results by capture time, joins neighbours that
// are close in time and look into numbered groups, and stores scores and optional flags. analyze
// drives it: it chooses the photos, builds one Shot per readable photo, then calls sort_shots
// before group_shots, because grouping compares adjacent entries only. From there shots and
// grouping are read by the same index. Scores and flags gather in one list of changes and reach
// the catalog in a single commit at the end.
constexpr std::string_view ANALYZE = "photo.analyze";
// Below any real sharpness, so that a group's first shot always becomes its best.
constexpr float NO_BEST_YET = -1.0f;

// The photos asked for: the given ids or a selection of several, else the whole view.
std::expected<std::vector<PhotoId>, EngineError> analysed_photos(Session& s, const Json& params) {
    // The presence of the key decides, not its value, so an empty or null `ids` still goes to
    // targets and does not widen to the whole view. A selection of one photo counts as no choice
    // and does widen.
    const bool ids_given = params.is_object() && params.contains("ids");
    if (ids_given || s.library.view.selection.size() > 1) return s.targets(params);
    return s.visible_cloned();
}

// A missing or unparseable capture time gives no value. sort_shots puts such a shot last and
// group_shots leaves it ungrouped, so it is still scored.
std::optional<std::int64_t> capture_seconds(const catalog::model::Photo& photo) {
    if (!photo.captured) return std::nullopt;
    const auto parsed = meta::datetime::DateTime::parse_iso(*photo.captured);
    if (!parsed) return std::nullopt;
    return parsed->unix_seconds();
}

// Reads the flag from the catalog as it stands before the commit; an id the catalog lacks reads as
// None.
Flag current_flag(const Session& s, PhotoId id) {
    const auto* photo = s.library.catalog.find_photo(id);
    return photo ? photo->flag : Flag::None;
}

}  // namespace

// Timed shots come first in ascending order, and untimed ones or equal times go by id, so the
// result does not hang on the order of the targets. Times 30, none, 10 become 10, 30, none.
void sort_shots(std::vector<Shot>& shots) {
    std::stable_sort(shots.begin(), shots.end(), [](const Shot& a, const Shot& b) {
        if (a.time.has_value() != b.time.has_value()) return a.time.has_value();
        // Past the check above both shots have a time or neither has, so testing a.time is enough
        // to read b.time as well.
        if (a.time && *a.time != *b.time) return *a.time < *b.time;
        return a.id < b.id;
    });
}

// Expects the order sort_shots makes. The group and best lists run parallel to the input; a shot
// with no look-alike neighbour keeps an empty group and is never best.
Grouping group_shots(std::span<const Shot> sorted) {
    Grouping out;
    out.group.assign(sorted.size(), std::nullopt);
    out.best.assign(sorted.size(), false);
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const Shot& earlier = sorted[i - 1];
        const Shot& later = sorted[i];
        if (!earlier.time || !later.time) continue;
        // The gap is never negative only because the input is sorted. Each shot is measured
        // against its neighbour, not the group's first, so with a limit of 10 look-alikes at 0, 8
        // and 16 seconds form one group.
        if (*later.time - *earlier.time > LOOK_ALIKE_SECONDS) continue;
        if (pipeline::cull::similarity(earlier.signature, later.signature) < LOOK_ALIKE_SIMILARITY) continue;
        // A group opens at its second shot, which numbers the first one too. If A resembles B and
        // B resembles C but C does not resemble D, A and B get a number together, C copies it from
        // B, and D stays without.
        if (!out.group[i - 1]) out.group[i - 1] = ++out.groups;
        out.group[i] = out.group[i - 1];
    }
    // By group number: the index of its best shot so far and that shot's sharpness.
    std::vector<std::pair<std::size_t, float>> best(out.groups, {0, NO_BEST_YET});
    // Makes a group's first shot its best even when its sharpness compares false with the start
    // value, as a NaN does. Otherwise the index would stay 0 and could mark a shot outside the
    // group.
    std::vector<bool> seen(out.groups, false);
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (!out.group[i]) continue;
        auto& [index, sharpness] = best[*out.group[i] - 1];
        if (!seen[*out.group[i] - 1]) {
            seen[*out.group[i] - 1] = true;
            index = i;
        }
        // Strictly greater, so the earlier of equally sharp shots wins: 40, 55, 55 marks the
        // second.
        if (sorted[i].sharpness > sharpness) {
            index = i;
            sharpness = sorted[i].sharpness;
        }
    }
    for (const auto& [index, sharpness] : best) out.best[index] = true;
    return out;
}

Outcome analyze(Session& s, const Json& params) {
    auto targets = analysed_photos(s, params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    std::optional<float> reject_below;
    // A value that is not a number is ignored, which leaves rejecting off.
    if (const Json* below = param(params, "rejectBelow"); below && below->is_number())
        reject_below = static_cast<float>(below->get<double>());
    const Json* pick = param(params, "pickBest");
    const bool pick_best = pick && pick->is_boolean() && pick->get<bool>();

    std::vector<Shot> shots;
    Json failed = Json::array();
    for (const PhotoId id : *targets) {
        // An unreadable photo is reported as [id, message] and gets no shot, so this run sets
        // neither analysis nor flag on it while the rest go on.
        const auto source = PhotoSources{s}.source_now(id, CULL_SOURCE);
        if (!source) {
            failed.push_back(Json::array({id.value, source.error().message}));
            continue;
        }
        // Looked up after the source is loaded, since loading may replace the photo's record and
        // leave an earlier pointer behind.
        const auto* photo = s.library.catalog.find_photo(id);
        Shot shot{id, photo ? capture_seconds(*photo) : std::nullopt, pipeline::cull::sharpness(**source),
                  pipeline::cull::clipped(**source), pipeline::cull::signature(**source)};
        shots.push_back(std::move(shot));
    }
    sort_shots(shots);
    const Grouping grouping = group_shots(shots);

    std::vector<catalog::Op> changes;
    std::uint64_t rejected = 0, picked = 0;
    Json photos = Json::array();
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const Shot& shot = shots[i];
        auto analysis =
            catalog::model::Analysis::make(shot.sharpness, shot.clipped, grouping.group[i], grouping.best[i]);
        // A refused analysis ends the command before the commit, so the changes gathered so far
        // are dropped together.
        if (!analysis) return std::unexpected(bad(ANALYZE, analysis.error().message()));
        changes.push_back(ops::SetAnalysis{shot.id, *analysis});
        const Flag flag = current_flag(s, shot.id);
        // Rejecting goes before picking: with a limit of 30, a group's best at 25 is rejected,
        // while one at exactly 30 is not. Reject overrides an existing pick, but picking fills
        // only an empty flag. A photo already rejected is not counted again.
        if (reject_below && shot.sharpness < *reject_below) {
            if (flag != Flag::Reject) {
                changes.push_back(ops::SetFlag{shot.id, Flag::Reject});
                ++rejected;
            }
        } else if (pick_best && grouping.best[i] && flag == Flag::None) {
            changes.push_back(ops::SetFlag{shot.id, Flag::Pick});
            ++picked;
        }
        // Rounding is for the answer only. A sharpness of 29.96 shows as 30, yet it is still
        // rejected below 30 and is stored unrounded.
        photos.push_back(Json{{"best", bool(grouping.best[i])},
                              {"clipped", shown_f32(shot.clipped)},
                              {"group", grouping.group[i] ? Json(*grouping.group[i]) : Json(nullptr)},
                              {"id", shot.id.value},
                              {"sharpness", shown_f32(std::round(shot.sharpness * 10.0f) / 10.0f)}});
    }
    // With no readable photo there is nothing to commit, and the answer still lists the failures.
    if (!changes.empty())
        if (auto done = s.commit("Assisted Culling", catalog::Op(ops::Batch{std::move(changes)})); !done)
            return std::unexpected(std::move(done.error()));
    return Json{{"failed", std::move(failed)},
                {"groups", grouping.groups},
                {"photos", std::move(photos)},
                {"picked", picked},
                {"rejected", rejected}};
}

}  // namespace zorva::engine::cmd::cull
