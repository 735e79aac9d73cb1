// "mask.brushStroke": one painted stroke into the last brush component of a mask, a new
// brush mask when there is none to paint into, and the tapered join to the previous stroke.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "handlers.h"
#include "zorva/engine/cmd/develop/mask_effects.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::masks {
namespace {

using Json = nlohmann::json;
namespace ds = zorva::develop::settings;

// Reads a painted stroke from the command's parameters and stores it through edit_document, so a
// refused stroke leaves the stored settings as they were. brush_stroke checks the input first,
// then finds or makes the mask and its last brush component inside the edit. With "connect" set,
// connected_strokes bridges the gap from the previous stroke's last point, and join_pieces decides
// how finely. The selection is read before the edit and written only after it has been stored.
constexpr std::string_view BRUSH = "mask.brushStroke";
// ln 1.05: a join takes one piece per 5 % of size change.
constexpr double LN_SIZE_STEP = 0.04879016416943205;
// Feather and flow change by at most this much from one piece to the next.
constexpr double UNITS_PER_PIECE = 2.0;
// Size, feather and flow this close count as the same brush.
constexpr double SAME_SETTING = 1e-9;

// Density, erase and auto-mask are not compared: a join never blends them but takes them from the
// new stroke.
bool same_brush(const BrushStroke& a, const BrushStroke& b) {
    return std::abs(a.size - b.size) <= SAME_SETTING && std::abs(a.feather - b.feather) <= SAME_SETTING &&
           std::abs(a.flow - b.flow) <= SAME_SETTING;
}

double lerp(double from, double to, double t) { return from + (to - from) * t; }

// The pointer leads into the mask's own component list, so it must not be used after that list
// grows. Null means the mask has no brush component.
ds::BrushShape* last_brush(Mask& mask) {
    for (auto it = mask.components.rbegin(); it != mask.components.rend(); ++it)
        if (auto* brush = std::get_if<ds::BrushShape>(&it->shape.value)) return brush;
    return nullptr;
}

}  // namespace

// Missing or null pressure gives an empty list, which stands for a stroke without pressure.
// Numbers outside 0..1 are clamped, so 1.7 becomes 1, while a value that is no number fails the
// whole list.
std::expected<std::vector<float>, EngineError> pressure_list(const Json& params, std::size_t points,
                                                             std::string_view command) {
    std::vector<float> out;
    const auto* value = param(params, "pressure");
    if (!value || value->is_null()) return out;
    const auto not_numbers = [&] { return std::unexpected(bad(command, "pressure must be a list of numbers 0..1")); };
    if (!value->is_array()) return not_numbers();
    // Fewer values than points are accepted, so readers go through pressure_at instead of indexing
    // the list.
    if (value->size() > points) return std::unexpected(bad(command, "pressure has more values than points"));
    out.reserve(value->size());
    for (const auto& p : *value) {
        if (!p.is_number()) return not_numbers();
        out.push_back(static_cast<float>(std::clamp(p.get<double>(), 0.0, 1.0)));
    }
    return out;
}

// The setting that changes most decides the count. Size 0.03 to 0.06 asks for 14.2 pieces, feather
// 50 to 80 for 15 and flow 100 to 60 for 20, so the join takes 20 unless the cap is lower.
std::size_t join_pieces(const BrushStroke& previous, const BrushStroke& next) {
    // The logarithm makes doubling and halving cost the same number of pieces. It needs two
    // positive sizes; otherwise size has no say.
    const double a =
        previous.size > 0 && next.size > 0 ? std::abs(std::log(next.size / previous.size)) / LN_SIZE_STEP : 0.0;
    const double b = std::abs(next.feather - previous.feather) / UNITS_PER_PIECE;
    const double c = std::abs(next.flow - previous.flow) / UNITS_PER_PIECE;
    double n = 1.0;
    for (const double v : {a, b, c})
        if (std::isfinite(v)) n = std::max(n, v);
    // Rounding up keeps each step within its limit, 14.2 giving 15 pieces. The cap comes last and
    // wins, so a very large change is made in coarser steps.
    return static_cast<std::size_t>(std::min(std::ceil(n), static_cast<double>(MAX_JOIN_PIECES)));
}

// Returns the strokes to append after the previous one, which is itself left unchanged. If either
// stroke has no points there is nothing to bridge and the new stroke comes back alone.
std::vector<BrushStroke> connected_strokes(const BrushStroke& previous, BrushStroke next) {
    std::vector<BrushStroke> out;
    if (next.points.empty() || previous.points.empty()) {
        out.push_back(std::move(next));
        return out;
    }
    const geom::Point a = previous.points.back();
    const geom::Point b = next.points.front();
    const float p0 = previous.pressure_at(previous.points.size() - 1);
    const float p1 = next.pressure_at(0);
    // One stroke with pressure is enough: the join then needs a value at both of its ends.
    const bool pressured = !previous.pressure.empty() || !next.pressure.empty();

    // With equal settings no taper is needed, so the new stroke just starts at the old one's last
    // point: three points become four. Pressure gets a value in front too, or each value would
    // slip to the wrong point.
    if (same_brush(previous, next)) {
        BrushStroke joined = next;
        joined.points.clear();
        joined.points.reserve(next.points.size() + 1);
        joined.points.push_back(a);
        joined.points.insert(joined.points.end(), next.points.begin(), next.points.end());
        joined.pressure.clear();
        if (pressured) {
            joined.pressure.reserve(next.points.size() + 1);
            joined.pressure.push_back(p0);
            for (std::size_t i = 0; i < next.points.size(); ++i) joined.pressure.push_back(next.pressure_at(i));
        }
        out.push_back(std::move(joined));
        return out;
    }

    const std::size_t n = join_pieces(previous, next);
    out.reserve(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        // One piece's t1 and the next one's t0 come from the same division, so neighbouring pieces
        // meet in exactly the same point.
        const double t0 = static_cast<double>(i) / static_cast<double>(n);
        const double t1 = static_cast<double>(i + 1) / static_cast<double>(n);
        BrushStroke piece;
        piece.points = {{lerp(a.x, b.x, t0), lerp(a.y, b.y, t0)}, {lerp(a.x, b.x, t1), lerp(a.y, b.y, t1)}};
        // A piece has one size, feather and flow, taken at its far end. Feather 50 to 58 alone
        // gives four pieces with 52, 54, 56 and 58, so the last one already matches the new
        // stroke.
        piece.size = lerp(previous.size, next.size, t1);
        piece.feather = lerp(previous.feather, next.feather, t1);
        piece.flow = lerp(previous.flow, next.flow, t1);
        piece.density = next.density;
        piece.erase = next.erase;
        piece.auto_mask = next.auto_mask;
        if (pressured) piece.pressure = {static_cast<float>(lerp(p0, p1, t0)), static_cast<float>(lerp(p0, p1, t1))};
        out.push_back(std::move(piece));
    }
    // A single point is already the end of the last piece.
    if (next.points.size() >= 2) out.push_back(std::move(next));
    return out;
}

Outcome brush_stroke(Session& s, const Json& params) {
    const auto* points = param(params, "points");
    if (!points || !points->is_array()) return std::unexpected(bad(BRUSH, "missing points"));
    BrushStroke stroke;
    stroke.points = point_list(params, "points");
    stroke.size = number_or(params, "size", 0.03);
    stroke.feather = number_or(params, "feather", 50.0);
    stroke.flow = number_or(params, "flow", 100.0);
    stroke.density = number_or(params, "density", 100.0);
    stroke.erase = flag(params, "erase");
    stroke.auto_mask = flag(params, "autoMask");
    auto pressure = pressure_list(params, stroke.points.size(), BRUSH);
    if (!pressure) return std::unexpected(std::move(pressure.error()));
    stroke.pressure = std::move(*pressure);
    const bool connect = flag(params, "connect");

    const auto selected = s.library.active_mask;
    // An explicit id wins over the selection but does not change it: painting into mask 7 while 3
    // is selected leaves 3 selected. With neither, no mask matches and a new one is made.
    const auto target = id_value(param(params, "id")).or_else([&] { return selected; });
    const auto fresh = mask_effects::new_mask_adjust(s, "brush");
    std::optional<std::uint32_t> created;
    bool connected = false;
    auto stored = edit_document(s, BRUSH, "Brush", [&](ds::DevelopSettings& doc) -> std::expected<void, EngineError> {
        auto it =
            std::find_if(doc.masks.begin(), doc.masks.end(), [&](const Mask& m) { return target && m.id == *target; });
        if (it == doc.masks.end()) {
            // An id of no mask of the photo is not an error: the stroke starts a new mask.
            const auto next = doc.next_mask_id();
            if (!next) return std::unexpected(bad(BRUSH, next.error().message()));
            Mask made;
            made.id = *next;
            made.name = fmt::format("Mask {}", *next);
            made.adjust = fresh;
            doc.masks.push_back(std::move(made));
            // push_back may have moved the masks in memory, so the iterator has to be taken again.
            it = doc.masks.end() - 1;
            created = *next;
        }
        auto* brush = last_brush(*it);
        if (!brush) {
            ds::BrushShape shape;
            shape.strokes.push_back(std::move(stroke));
            ds::MaskComponent part;
            part.shape = MaskShape{std::move(shape)};
            it->components.push_back(std::move(part));
            return {};
        }
        if (connect && !brush->strokes.empty() && !brush->strokes.back().points.empty()) {
            connected = true;
            // The joined strokes are complete before the append, because the previous stroke is a
            // reference into the very list that grows.
            auto joined = connected_strokes(brush->strokes.back(), std::move(stroke));
            brush->strokes.append(std::move(joined));
        } else {
            brush->strokes.push_back(std::move(stroke));
        }
        return {};
    });
    if (!stored) return std::unexpected(std::move(stored.error()));
    s.library.active_mask = created ? created : selected;
    auto reply = active_reply(s);
    reply["connected"] = connected;
    return reply;
}

}  // namespace zorva::engine::cmd::masks
