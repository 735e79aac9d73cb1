#pragma once
// What the engine's memory holds, for the memory query: the decoded sources by size, the
// rendered pictures, the GPU's figures, the budget and the general work gate.

#include <cstdint>
#include <type_traits>

#include "zorva/json/describe.h"

namespace zorva::engine::memory {

struct Usage {
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;
    friend bool operator==(const Usage&, const Usage&) = default;
};

struct GpuUsage {
    std::uint64_t allocated = 0;
    std::uint64_t pooled = 0;
    std::uint64_t retired = 0;
    friend bool operator==(const GpuUsage&, const GpuUsage&) = default;
};

struct MemoryReport {
    Usage thumb_sources;
    Usage preview_sources;
    Usage full_source;
    Usage rendered;  // pictures in the preview cache's memory
    std::uint64_t engine_bytes = 0;  // the four byte figures above together
    GpuUsage gpu;
    std::uint64_t budget = 0;
    std::uint64_t cache_budget = 0;
    std::uint64_t work_bytes = 0;
    std::uint64_t work_limit = 0;
    friend bool operator==(const MemoryReport&, const MemoryReport&) = default;
};

constexpr auto json_record(std::type_identity<Usage>) {
    return json::record("Usage", json::field("count", &Usage::count), json::field("bytes", &Usage::bytes));
}
constexpr auto json_record(std::type_identity<GpuUsage>) {
    return json::record("GpuUsage", json::field("allocated", &GpuUsage::allocated),
                        json::field("pooled", &GpuUsage::pooled), json::field("retired", &GpuUsage::retired));
}
constexpr auto json_record(std::type_identity<MemoryReport>) {
    using json::field;
    using R = MemoryReport;
    return json::record("MemoryReport", field("thumbSources", &R::thumb_sources),
                        field("previewSources", &R::preview_sources), field("fullSource", &R::full_source),
                        field("rendered", &R::rendered), field("engineBytes", &R::engine_bytes),
                        field("gpu", &R::gpu), field("budget", &R::budget), field("cacheBudget", &R::cache_budget),
                        field("workBytes", &R::work_bytes), field("workLimit", &R::work_limit));
}

}  // namespace zorva::engine::memory
