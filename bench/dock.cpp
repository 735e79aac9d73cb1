// The dock layout at its limits (a balanced tree of 8,191 nodes: 4,096 one-panel groups under
// 4,095 splits, the largest tree a binary split can make within 8,192 nodes): validate, the
// panel list, one Move through apply_with_permissions (its copy and both validations
// included) and the JSON read, each on one core; the destruction of what they made is left
// out. Target: each within 1 ms, so that the
// limits never cost a 60 Hz frame. The JSON read takes the writer's form in one pass; beside
// it, the same read through the record layer alone (what any other form of the text costs),
// the record layer's text reader taking every value with nothing built, and nlohmann::json's
// parse of the same text (a tree of values only, no records).

#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "quarn/ui/docking/json.h"
#include "quarn/ui/docking/model.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace {

using namespace quarn::ui::docking::model;
using Id = std::string;

Node<Id> balanced(std::size_t leaves, std::size_t first) {
    if (leaves == 1) return tabs<Id>({"panel" + std::to_string(first)});
    const std::size_t left = leaves / 2;
    return split<Id>(left % 2 ? SplitAxis::Vertical : SplitAxis::Horizontal, SplitSize::ratio(0.5f),
                     balanced(left, first), balanced(leaves - left, first + left));
}

const Layout<Id>& at_the_limits() {
    static const Layout<Id> layout = [] {
        Layout<Id> l;
        l.root = balanced(MAX_PANELS, 0);
        if (!l.validate()) std::abort();
        return l;
    }();
    return layout;
}

const PermissionFn<Id> ALL = [](const Id&) { return Permissions{}; };

void BM_DockValidate(benchmark::State& state) {
    const auto& l = at_the_limits();
    for (auto _ : state) benchmark::DoNotOptimize(l.validate());
}
BENCHMARK(BM_DockValidate)->Unit(benchmark::kMicrosecond);

void BM_DockPanels(benchmark::State& state) {
    const auto& l = at_the_limits();
    for (auto _ : state) benchmark::DoNotOptimize(l.panels());
}
BENCHMARK(BM_DockPanels)->Unit(benchmark::kMicrosecond);

void BM_DockApplyMove(benchmark::State& state) {
    // The first panel joins the last one's group: taken from one end of the tree, put at the other.
    const Action<Id> move{actions::Move<Id>{"panel0", "panel4095", Placement<Id>::tab()}};
    for (auto _ : state) {
        state.PauseTiming();
        Layout<Id> l = at_the_limits();
        state.ResumeTiming();
        if (!l.apply_with_permissions(move, ALL)) state.SkipWithError("the move was refused");
        benchmark::DoNotOptimize(l);
        state.PauseTiming();
        { Layout<Id> gone = std::move(l); }  // the destruction is not the action's
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DockApplyMove)->Unit(benchmark::kMicrosecond);

// `read(text)` timed on the layout's text; the destruction of what it made is left out.
template <class Read>
void read_layouts(benchmark::State& state, Read&& read) {
    const std::string text = zorva::json::to_text(at_the_limits());
    std::string padded = text;
    padded.append(zorva::json::TEXT_PADDING, '\0');
    const std::string_view span(padded.data(), text.size());
    for (auto _ : state) {
        auto l = read(span);
        if (!l) state.SkipWithError("the layout did not read back");
        benchmark::DoNotOptimize(l);
        state.PauseTiming();
        { auto gone = std::move(l); }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_DockReadJson(benchmark::State& state) {
    read_layouts(state, [](std::string_view text) { return from_dock_text<Layout<Id>>(text); });
}
BENCHMARK(BM_DockReadJson)->Unit(benchmark::kMicrosecond);

void BM_DockReadJsonByRecords(benchmark::State& state) {
    read_layouts(state, [](std::string_view text) { return detail::from_dock_text_by_records<Layout<Id>>(text); });
}
BENCHMARK(BM_DockReadJsonByRecords)->Unit(benchmark::kMicrosecond);

// Every value of the text taken through the record layer's text reader, nothing built: what
// the read costs before the layout is made.
zorva::json::Result<void> walk(zorva::json::Source& s) {
    using zorva::json::Kind;
    auto kind = s.kind();
    if (!kind) return zorva::json::fail(kind.error());
    switch (*kind) {
        case Kind::Object:
            return s.for_each_field([](std::string_view key, zorva::json::Source& v) {
                benchmark::DoNotOptimize(key.data());
                return walk(v);
            });
        case Kind::Array: return s.for_each_element([](std::size_t, zorva::json::Source& v) { return walk(v); });
        case Kind::String: {
            auto text = s.get_string();
            if (!text) return zorva::json::fail(text.error());
            benchmark::DoNotOptimize(text->data());
            return {};
        }
        case Kind::Null: return s.get_null();
        case Kind::Bool: {
            auto b = s.get_bool();
            if (!b) return zorva::json::fail(b.error());
            return {};
        }
        default: return {};
    }
}

void BM_DockWalkJsonPeer(benchmark::State& state) {
    const std::string text = zorva::json::to_text(at_the_limits());
    std::string padded = text;
    padded.append(zorva::json::TEXT_PADDING, '\0');
    const zorva::json::TextSpan span{std::string_view(padded.data(), text.size()),
                                     1 - (LAYOUT_JSON_DEPTH - zorva::json::MAX_DEPTH)};
    zorva::json::TextReader reader;
    for (auto _ : state)
        if (!reader.read(span, [](zorva::json::Source& s) { return walk(s); })) state.SkipWithError("the walk failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DockWalkJsonPeer)->Unit(benchmark::kMicrosecond);

void BM_DockParseJsonPeer(benchmark::State& state) {
    const std::string text = zorva::json::to_text(at_the_limits());
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DockParseJsonPeer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
