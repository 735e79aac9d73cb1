// The process's state: GPU rendering, the memory report and budget, the command journal.

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "handlers.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session/memory.h"
#include "zorva/engine/session.h"
#include "zorva/gpu/gpu.h"
#include "zorva/json/json.h"

namespace zorva::engine::cmd::query {

using Json = nlohmann::json;

namespace {

constexpr std::string_view MEMORY_BUDGET = "app.memoryBudget";
// The error text in memory_budget repeats these bounds as digits, so the two have to change
// together.
constexpr double MIN_MB = 64, MAX_MB = 1048576;

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

// The switch is set before anything is read, so the reply already shows the new state. An enabled
// that is not a boolean is ignored.
Outcome gpu_rendering(Session&, const Json& params) {
    if (const Json* enabled = param(params, "enabled"); enabled && enabled->is_boolean())
        gpu::set_enabled(enabled->get<bool>());
    // Asked on the window's thread: the device is not waited for while it is being made.
    const bool made = gpu::ready();
    // The adapter's name and availability are asked for only once the device is ready; until then
    // they are null and false.
    return Json{{"adapter", made ? optional_text(gpu::adapter_name()) : Json(nullptr)},
                {"available", made && gpu::available()},
                {"enabled", gpu::enabled()},
                {"lastFallback", optional_text(gpu::last_fallback())},
                {"reason", optional_text(gpu::unavailable_reason())}};
}

Outcome memory_usage(Session& s, const Json&) { return zorva::json::to_value(s.memory_report()); }

Outcome memory_budget(Session& s, const Json& params) {
    if (const Json* mb = param(params, "mb"); mb && mb->is_number()) {
        const double value = mb->get<double>();
        // Written as a negated range test so that NaN, which fails every comparison, is refused
        // too. Nothing has been changed at this point.
        if (!(value >= MIN_MB && value <= MAX_MB)) return std::unexpected(bad(MEMORY_BUDGET, "mb must be 64..1048576"));
        // The fraction survives until after the multiplication: an mb of 100.5 gives half a
        // memory::MIB more than 100.
        const auto bytes = std::max(static_cast<std::uint64_t>(value * static_cast<double>(memory::MIB)),
                                    static_cast<std::uint64_t>(MIN_MB) * memory::MIB);
        memory::BUDGET.store(bytes);
        memory::apply(bytes);
        s.media.set_memory_budget(bytes, s.library.sources);
    }
    // Reached with or without a new budget, so the report is taken after any change has been
    // applied. An mb that is not a number only gets the report.
    return memory_usage(s, params);
}

Outcome list_journal(Session& s, const Json& params) {
    constexpr std::uint64_t DEFAULT_LIMIT = 100;
    const auto& journal = s.command_journal();
    // Clamped to the journal's size, or the iterator below would start before the beginning. With
    // 250 entries and limit 100 the loop covers indexes 150 to 249, the latest ones, in journal
    // order.
    const std::uint64_t limit = std::min<std::uint64_t>(whole_param(params, "limit").value_or(DEFAULT_LIMIT), journal.size());
    Json out = Json::array();
    for (auto it = journal.end() - static_cast<std::ptrdiff_t>(limit); it != journal.end(); ++it)
        out.push_back(Json{{"command", it->command}, {"params", it->params.get()}});
    return out;
}

}  // namespace zorva::engine::cmd::query
