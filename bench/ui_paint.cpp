// Two costs of drawing the UI, each against its plain peer in the same run:
//
//   icons  the 83 icons painted through paint_with at 24 points, one frame's worth, against
//          the very same shapes (recorded once, in screen points) put straight into an
//          ImDrawList: what the pen and the painter add on top of the toolkit's own work.
//   tr     10,000 translation lookups that all hit, in a catalog of 2,338 texts, against
//          std::map<std::string, std::string>::find with the keys ready-made; and the whole
//          tr() path (thread's language, process catalogs) for the same texts.
//
// Counters: ns per frame or per lookup, the best run of each (other work on a shared
// machine only adds time), x_peer (ours over the peer; target at most 1.5) and
// allocations (operator new calls per 10,000 lookups after the first round; target 0).
// Runs without a display.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <limits>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "count_allocations.h"
#include "icons/drawings.h"
#include "imgui_headless.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"

namespace {

using namespace zorva::ui;
using kit::Pos2;

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The toolkit without a window; its foreground list drawn as the window would (soft edges).
struct Headless : zorva_ui_test::Headless {
    ImDrawList* list() { return fresh_list(true); }
};

// ---- the icons' shapes, recorded once in screen points -------------------------------------

struct Path {
    std::vector<ImVec2> points;
    ImU32 colour;
    float width;  // 0: filled
    bool closed;
};
struct Circle {
    ImVec2 centre;
    float radius;
    ImU32 colour;
    float width;  // 0: filled
};
struct Box {
    ImVec2 min, max;
    float rounding;
    ImU32 colour;
    float width;  // 0: filled
};
using Shape = std::variant<Path, Circle, Box>;

// A pen that maps like icons::Pen and keeps the shapes instead of drawing them.
class RecordingPen {
public:
    RecordingPen(kit::Rect rect, icons::Icon icon, kit::Color32 colour, std::vector<Shape>& out)
        : pen_(painter_, rect, icon, colour, std::nullopt), out_(out) {}

    void line(std::span<const Pos2> pts) const { path(pts, pen_.stroke().color, false); }
    void line(std::initializer_list<Pos2> pts) const { line(std::span(pts.begin(), pts.size())); }
    void line_in(std::initializer_list<Pos2> pts, kit::Color32 c) const {
        path(std::span(pts.begin(), pts.size()), c, false);
    }
    void closed(std::span<const Pos2> pts) const { path(pts, pen_.stroke().color, true); }
    void closed(std::initializer_list<Pos2> pts) const { closed(std::span(pts.begin(), pts.size())); }
    void fill(std::span<const Pos2> pts, kit::Color32 c) const {
        Path p{{}, c.to_imgui(), 0, true};
        for (Pos2 g : pts) p.points.push_back(pen_.map(g));
        // Clockwise for the toolkit's soft edge, as the painter does.
        float area = 0;
        for (std::size_t i = 0; i < p.points.size(); ++i) {
            const ImVec2 a = p.points[i], b = p.points[(i + 1) % p.points.size()];
            area += a.x * b.y - b.x * a.y;
        }
        if (area < 0) std::reverse(p.points.begin(), p.points.end());
        out_.push_back(std::move(p));
    }
    void fill(std::initializer_list<Pos2> pts, kit::Color32 c) const { fill(std::span(pts.begin(), pts.size()), c); }
    void arc(float cx, float cy, float r, float start, float end) const {
        std::array<Pos2, 25> pts;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const float t = icons::drawings::radians(start + (end - start) * static_cast<float>(i) / 24.0f);
            pts[i] = {cx + r * std::cos(t), cy + r * std::sin(t)};
        }
        line(pts);
    }
    void circle(float cx, float cy, float r) const {
        out_.push_back(Circle{pen_.map({cx, cy}), r * pen_.scale(), pen_.stroke().color.to_imgui(), pen_.stroke().width});
    }
    void dot(float cx, float cy, float r) const {
        out_.push_back(Circle{pen_.map({cx, cy}), r * pen_.scale(), pen_.stroke().color.to_imgui(), 0});
    }
    void rect(float x0, float y0, float x1, float y1, float rounding) const { box(x0, y0, x1, y1, rounding, pen_.stroke().width); }
    void rect_fill(float x0, float y0, float x1, float y1, float rounding) const { box(x0, y0, x1, y1, rounding, 0); }

private:
    void path(std::span<const Pos2> pts, kit::Color32 c, bool closed) const {
        Path p{{}, c.to_imgui(), pen_.stroke().width, closed};
        for (Pos2 g : pts) p.points.push_back(pen_.map(g));
        out_.push_back(std::move(p));
    }
    void box(float x0, float y0, float x1, float y1, float rounding, float width) const {
        const Pos2 a = pen_.map({x0, y0}), b = pen_.map({x1, y1});
        out_.push_back(Box{a, b, std::min(255.0f, std::round(rounding * pen_.scale())), pen_.stroke().color.to_imgui(), width});
    }

    kit::Painter painter_{nullptr};
    icons::Pen pen_;
    std::vector<Shape>& out_;
};

constexpr float SIDE = 24;
kit::Rect cell(std::size_t i) {
    return kit::Rect::from_min_size({static_cast<float>(i % 20) * 30, static_cast<float>(i / 20) * 30}, {SIDE, SIDE});
}
constexpr kit::Color32 COLOUR{220, 220, 220, 255};

// Segments of a circle as the painter picks them.
int segments(float r) {
    if (r <= 0.3f) return 4;
    const float n = std::numbers::pi_v<float> / std::acos(1.0f - std::min(0.3f, r) / r);
    return std::clamp(static_cast<int>(std::ceil(n)), 12, 512);
}

void draw_raw(ImDrawList* l, const std::vector<Shape>& shapes) {
    for (const Shape& s : shapes) {
        if (const auto* p = std::get_if<Path>(&s)) {
            if (p->width == 0) {
                l->AddConvexPolyFilled(p->points.data(), static_cast<int>(p->points.size()), p->colour);
            } else {
                l->AddPolyline(p->points.data(), static_cast<int>(p->points.size()), p->colour,
                               p->closed ? ImDrawFlags_Closed : ImDrawFlags_None, p->width);
            }
        } else if (const auto* c = std::get_if<Circle>(&s)) {
            const int n = segments(c->radius);
            l->_PathArcToN(c->centre, c->radius, 0, 2 * std::numbers::pi_v<float> * static_cast<float>(n - 1) / static_cast<float>(n), n - 1);
            if (c->width == 0) {
                l->PathFillConvex(c->colour);
            } else {
                l->PathStroke(c->colour, ImDrawFlags_Closed, c->width);
            }
        } else if (const auto* b = std::get_if<Box>(&s)) {
            if (b->width == 0) {
                l->AddRectFilled(b->min, b->max, b->colour, b->rounding);
            } else {
                l->PathRect(b->min, b->max, b->rounding);
                l->PathStroke(b->colour, ImDrawFlags_Closed, b->width);
            }
        }
    }
}

void BM_icons_vs_drawlist(benchmark::State& state) {
    Headless headless;
    std::vector<Shape> shapes;
    for (std::size_t i = 0; i < icons::ICON_COUNT; ++i) {
        const auto icon = static_cast<icons::Icon>(i);
        icons::drawings::draw(RecordingPen(cell(i), icon, COLOUR, shapes), icon, COLOUR);
    }
    double best_ours = std::numeric_limits<double>::infinity(), best_raw = best_ours;
    std::size_t ours_vertices = 0, raw_vertices = 0;
    for (auto _ : state) {
        ImDrawList* l = headless.list();
        double t = seconds();
        kit::Painter painter(l);
        for (std::size_t i = 0; i < icons::ICON_COUNT; ++i)
            icons::paint_with(painter, cell(i), static_cast<icons::Icon>(i), COLOUR);
        best_ours = std::min(best_ours, seconds() - t);
        ours_vertices = static_cast<std::size_t>(l->VtxBuffer.Size);

        l = headless.list();
        t = seconds();
        draw_raw(l, shapes);
        best_raw = std::min(best_raw, seconds() - t);
        raw_vertices = static_cast<std::size_t>(l->VtxBuffer.Size);
    }
    state.counters["ours_us"] = best_ours * 1e6;
    state.counters["drawlist_us"] = best_raw * 1e6;
    state.counters["x_peer"] = best_ours / best_raw;
    state.counters["vertices_ours"] = static_cast<double>(ours_vertices);
    state.counters["vertices_peer"] = static_cast<double>(raw_vertices);
}
BENCHMARK(BM_icons_vs_drawlist)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// ---- translation lookups ------------------------------------------------------------------------

std::vector<std::string> english_texts(std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back("Setting number " + std::to_string(i * 7919 % 100000) + (i % 3 ? " of the panel" : "…"));
    return out;
}

void BM_tr_vs_map_find(benchmark::State& state) {
    const auto texts = english_texts(2338);
    std::string json = "{";
    std::map<std::string, std::string> bare;
    for (const auto& t : texts) {
        json += (json.size() > 1 ? ",\"" : "\"") + t + "\":\"Übersetzt: " + t + "\"";
        bare.emplace(t, "Übersetzt: " + t);
    }
    json += "}";
    const i18n::Catalogs catalogs = i18n::build_catalogs({{i18n::Locale::German, json}});
    const i18n::Catalog& german = catalogs.at(i18n::Locale::German);
    std::vector<std::string_view> asked;
    for (std::size_t i = 0; i < 10000; ++i) asked.emplace_back(texts[i * 31 % texts.size()]);
    std::vector<std::string> asked_keys(asked.begin(), asked.end());

    i18n::set_language(i18n::Locale::German);
    double best_ours = std::numeric_limits<double>::infinity(), best_bare = best_ours, best_tr = best_ours;
    std::size_t allocations = 0, total = 0;
    bool first = true;
    for (auto _ : state) {
        zorva_test::AllocationCount count;
        double t = seconds();
        for (std::string_view text : asked) total += i18n::lookup(german, text).size();
        best_ours = std::min(best_ours, seconds() - t);
        t = seconds();
        for (std::string_view text : asked) total += i18n::tr(text).size();
        best_tr = std::min(best_tr, seconds() - t);
        if (!first) allocations = std::max(allocations, count.count());
        first = false;
        t = seconds();
        for (const std::string& key : asked_keys) total += bare.find(key)->second.size();
        best_bare = std::min(best_bare, seconds() - t);
    }
    benchmark::DoNotOptimize(total);
    state.counters["ours_ns_per_hit"] = best_ours * 1e9 / 10000;
    state.counters["map_find_ns"] = best_bare * 1e9 / 10000;
    state.counters["x_peer"] = best_ours / best_bare;
    state.counters["tr_path_ns"] = best_tr * 1e9 / 10000;
    state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_tr_vs_map_find)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
