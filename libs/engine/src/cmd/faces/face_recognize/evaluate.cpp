// "faces.evaluate": leave-one-out over the library's named faces. Each query's ranking is
// made once and decided at every threshold of the sweep.

#include "zorva/engine/cmd/faces/face_evaluate.h"

#include <cmath>
#include <limits>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "gallery.h"
#include "zorva/base/ascii.h"
#include "zorva/catalog/dates/dates.h"
#include "zorva/engine/cmd/faces/face_recogniser.h"
#include "zorva/engine/cmd/faces/face_recognize.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::face_recognize::imp {

namespace {

using Json = nlohmann::json;
using catalog::model::PhotoId;
namespace matching = zorva::faces::matching;

constexpr std::string_view EVALUATE = "faces.evaluate";
constexpr std::size_t DEFAULT_THRESHOLDS_FROM = 4;
constexpr std::size_t DEFAULT_THRESHOLDS_TO = 16;
constexpr float THRESHOLD_STEP = 0.05f;

bool continues_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// text[start, start + width) as an optional sign and digits, starting and ending on
// character boundaries.
std::optional<std::int64_t> signed_field(std::string_view text, std::size_t start, std::size_t width) {
    const std::size_t end = start + width;
    if (end > text.size() || continues_character(text[start]) ||
        (end < text.size() && continues_character(text[end])))
        return std::nullopt;
    std::size_t i = start;
    const bool negative = text[i] == '-';
    if (text[i] == '+' || text[i] == '-') ++i;
    if (i == end) return std::nullopt;
    std::int64_t value = 0;
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

std::uint64_t burst_param(const Json& params) {
    const Json* value = param(params, "burstSecs");
    if (!value) return DEFAULT_BURST_SECS;
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return DEFAULT_BURST_SECS;
        return std::min(n, MOST_BURST_SECS);
    }
    if (value->is_number_integer()) {
        const auto n = value->get<std::int64_t>();
        return n < 0 ? 0 : std::min(static_cast<std::uint64_t>(n), MOST_BURST_SECS);
    }
    return DEFAULT_BURST_SECS;
}

std::vector<float> thresholds_param(const Json& params) {
    std::vector<float> out;
    if (const Json* list = param(params, "thresholds"); list && list->is_array())
        for (const auto& element : *list) {
            if (out.size() == MOST_THRESHOLDS) break;
            if (!element.is_number()) continue;
            const double t = element.get<double>();
            if (std::isfinite(t)) out.push_back(to_float(t));
        }
    if (out.empty())
        for (std::size_t i = DEFAULT_THRESHOLDS_FROM; i <= DEFAULT_THRESHOLDS_TO; ++i)
            out.push_back(static_cast<float>(i) * THRESHOLD_STEP);
    return out;
}

std::unordered_set<std::uint64_t> ids_in_scope(std::span<const PhotoId> ids) {
    std::unordered_set<std::uint64_t> out;
    for (const PhotoId id : ids) out.insert(id.value);
    return out;
}

// More than `burst` seconds apart; a face without a capture time is never in a burst.
bool outside_burst(const evaluate::Named& a, const evaluate::Named& b, std::uint64_t burst) {
    if (!a.capture || !b.capture) return true;
    const std::int64_t x = *a.capture;
    const std::int64_t y = *b.capture;
    const std::uint64_t distance = x > y ? static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(y)
                                         : static_cast<std::uint64_t>(y) - static_cast<std::uint64_t>(x);
    return distance > burst;
}

Json rounded_share(std::uint64_t part, std::uint64_t whole) {
    if (whole == 0) return nullptr;
    return round3(static_cast<double>(part) / static_cast<double>(whole));
}

}  // namespace

std::optional<std::int64_t> capture_secs(std::string_view captured) {
    const auto year = signed_field(captured, 0, 4);
    const auto month = signed_field(captured, 5, 2);
    const auto day = signed_field(captured, 8, 2);
    const auto hour = signed_field(captured, 11, 2);
    const auto minute = signed_field(captured, 14, 2);
    const auto second = signed_field(captured, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
    const std::int64_t days = catalog::dates::days_from_civil(*year, static_cast<int>(*month), static_cast<int>(*day));
    return days * 86'400 + *hour * 3'600 + *minute * 60 + *second;
}

EvaluateParams evaluate_params(const Json& params) {
    EvaluateParams out;
    out.budget_ms = budget_ms(params, 0, EVALUATE_MOST_BUDGET_MS);
    out.burst_secs = burst_param(params);
    out.margin = finite_param(params, "margin", DEFAULT_MARGIN);
    out.thresholds = thresholds_param(params);
    out.visible_only = str_param(params, "scope") == std::optional<std::string_view>("visible");
    return out;
}

std::vector<evaluate::Named> named_faces(const Session& s, std::optional<std::span<const PhotoId>> scope) {
    const auto shown = scope ? ids_in_scope(*scope) : std::unordered_set<std::uint64_t>{};
    const auto& index = s.library.face_files.index;
    std::vector<evaluate::Named> out;
    for (const auto& [id, photo] : s.library.catalog.photos()) {
        if (!in_library(*photo) || (scope && !shown.contains(id.value))) continue;
        const auto capture = photo->captured ? capture_secs(*photo->captured) : std::nullopt;
        for (const auto& region : photo->meta.regions) {
            if (!is_face(region) || !region.name) continue;
            auto embedding = index.get(id, region.rect);
            if (!embedding) continue;
            out.push_back({capture, *region.name, std::move(*embedding), id});
        }
    }
    return out;
}

Evaluation leave_one_out(std::span<const evaluate::Named> named, std::uint64_t burst_secs, float margin,
                         std::span<const float> thresholds) {
    Evaluation out;
    for (const float t : thresholds) out.sweep.push_back({t, 0, 0});
    std::vector<matching::Reference> compared;
    for (const auto& q : named) {
        compared.clear();
        bool matchable = false;
        for (const auto& o : named) {
            if (o.photo == q.photo || !outside_burst(q, o, burst_secs)) continue;
            compared.push_back({o.name, o.embedding.values()});
            matchable = matchable || base::ascii_iequals(o.name, q.name);
        }
        if (!matchable) {
            ++out.unmatchable;
            continue;
        }
        const auto ranked = matching::rank(q.embedding.values(), compared);
        ++out.queries;
        if (!ranked.empty() && base::ascii_iequals(ranked.front().name, q.name)) ++out.top1_hits;
        for (auto& entry : out.sweep) {
            const auto chosen = matching::suggest(ranked, entry.threshold, margin);
            if (!chosen) continue;
            ++entry.suggested;
            if (base::ascii_iequals(chosen->name, q.name)) ++entry.correct;
        }
    }
    return out;
}

double round3(double x) { return std::round(x * 1000.0) / 1000.0; }

std::expected<Json, EngineError> evaluate(Session& s, const Json& params) {
    auto recogniser = current_with(s, EVALUATE, true);
    if (!recogniser) return std::unexpected(std::move(recogniser.error()));
    take_finished(s);
    const auto asked = evaluate_params(params);
    const auto began = s.instant();

    std::optional<std::vector<PhotoId>> scope;
    if (asked.visible_only) scope = s.visible_cloned();
    auto work = pending(s, {}, false);
    if (scope) {
        const auto shown = ids_in_scope(*scope);
        std::erase_if(work, [&](PhotoId id) { return !shown.contains(id.value); });
    }

    const std::size_t processed = embed_within(s, *recogniser, work, asked.budget_ms, began).done;

    const auto named = scope ? named_faces(s, std::span<const PhotoId>(*scope)) : named_faces(s, std::nullopt);
    const auto counts = leave_one_out(named, asked.burst_secs, asked.margin, asked.thresholds);

    Json sweep = Json::array();
    for (const auto& entry : counts.sweep)
        sweep.push_back({{"threshold", entry.threshold},
                         {"suggested", entry.suggested},
                         {"correct", entry.correct},
                         {"precision", rounded_share(entry.correct, entry.suggested)},
                         {"recall", rounded_share(entry.correct, counts.queries)}});
    return Json{{"model", s.library.face_files.index.model()},
                {"namedFaces", named.size()},
                {"queries", counts.queries},
                {"unmatchable", counts.unmatchable},
                {"pendingPhotos", work.size() - processed},
                {"top1", rounded_share(counts.top1_hits, counts.queries)},
                {"margin", asked.margin},
                {"burstSecs", asked.burst_secs},
                {"sweep", std::move(sweep)}};
}

}  // namespace zorva::engine::cmd::face_recognize::imp
