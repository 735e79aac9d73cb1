// The query group: the process settings it changes (GPU rendering, the memory budget) and the
// memory report are built; the library queries keep their places until they are.

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "later.h"
#include "zorva/engine/cmd/groups.h"
#include "zorva/engine/memory.h"
#include "zorva/engine/session.h"
#include "zorva/gpu/gpu.h"
#include "zorva/json/json.h"

namespace zorva::engine::cmd::query {
namespace {

using Json = nlohmann::json;

constexpr std::string_view MEMORY_BUDGET = "app.memoryBudget";
// Kept as doubles because the request may carry a fraction, such as 100.5, and is compared before
// it is turned into bytes.
constexpr double MIN_MB = 64, MAX_MB = 1048576;

// A missing text becomes null in the reply, so the key is there either way.
Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// Changes the setting if `enabled` is a boolean and ignores other types. The reply is read back
// from the gpu module after the change, so a call without parameters is a plain query.
Outcome gpu_rendering(Session&, const Json& params) {
    if (const Json* enabled = param(params, "enabled"); enabled && enabled->is_boolean())
        gpu::set_enabled(enabled->get<bool>());
    return Json{{"adapter", optional_text(gpu::adapter_name())},
                {"available", gpu::available()},
                {"enabled", gpu::enabled()},
                {"lastFallback", optional_text(gpu::last_fallback())},
                {"reason", optional_text(gpu::unavailable_reason())}};
}

// The parameters are ignored, which lets memory_budget end with this call and answer the same
// report.
Outcome memory_usage(Session& s, const Json&) { return zorva::json::to_value(s.memory_report()); }

// Without a numeric `mb` nothing is set and the report alone is answered. A number out of range is
// refused before any of the caches hears of it.
Outcome memory_budget(Session& s, const Json& params) {
    if (const Json* mb = param(params, "mb"); mb && mb->is_number()) {
        const double value = mb->get<double>();
        // Written as a negated range test so that NaN, which fails both comparisons, is refused
        // too. 64 and 1048576 themselves pass, and the range keeps the conversion to an unsigned
        // integer below well defined.
        if (!(value >= MIN_MB && value <= MAX_MB)) return std::unexpected(bad(MEMORY_BUDGET, "mb must be 64..1048576"));
        const auto bytes = std::max(static_cast<std::uint64_t>(value * static_cast<double>(memory::MIB)),
                                    static_cast<std::uint64_t>(MIN_MB) * memory::MIB);
        // The new budget is stored, applied, and then handed to the session's media together with
        // the library's sources, all with the same byte count.
        memory::BUDGET.store(bytes);
        memory::apply(bytes);
        s.media.set_memory_budget(bytes, s.library.sources);
    }
    return memory_usage(s, params);
}

}  // namespace

std::vector<CommandSpec> specs() {
    const CommandSpec built[] = {
        {std::nullopt, "app.gpu", "GPU Rendering", {},
         "{enabled?: bool} \u2014 allow/forbid GPU rendering (CPU fallback; ZORVA_GPU=0 forbids it for the process); "
         "returns {enabled, available, adapter, reason (why the GPU is off), lastFallback (latest render redone on "
         "the CPU, and why)}",
         always, gpu_rendering, false, false},
        {std::nullopt, "library.memory", "Memory Usage", {},
         "{} \u2014 bytes held by each cache (decoded sources, rendered previews, GPU buffers; heap when "
         "instrumented)",
         always, memory_usage, false, false},
        {std::nullopt, MEMORY_BUDGET, "Memory Budget", {},
         "{mb?: number} \u2014 set the memory budget shared by the caches (default: a quarter of RAM, at most 1536 "
         "MB); returns the report",
         always, memory_budget, false, false},
    };
    // The starting list sets the order of the commands. A built command takes over the entry with
    // its id in place; one whose id is not in that list is not added, so a new command needs an
    // entry there too.
    std::vector<CommandSpec> out = later::query();
    for (const CommandSpec& spec : built) {
        const auto at = std::ranges::find(out, spec.id, &CommandSpec::id);
        if (at != out.end()) *at = spec;
    }
    return out;
}

}  // namespace zorva::engine::cmd::query
