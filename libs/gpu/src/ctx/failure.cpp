/*
 * Holds at most one failure per thread, where the first one wins until it is taken or cleared, and
 * turns a size into workgroup counts.
 */
#include <stdexcept>

#include <fmt/format.h>

#include "zorva/gpu/ctx.h"

namespace zorva::gpu::ctx {
namespace {
thread_local std::optional<Failure> FAILURE;
}

void fail(FailureKind kind, std::string message) {
    if (!FAILURE) FAILURE = Failure{std::move(message), kind};
}
bool failed() { return FAILURE.has_value(); }
std::optional<Failure> take_failure() {
    // Moving from an optional leaves it engaged, so the reset below is what empties it.
    auto out = std::move(FAILURE);
    FAILURE.reset();
    return out;
}
void clear_failure() { FAILURE.reset(); }

std::array<std::uint32_t, 3> groups2(std::uint32_t width, std::uint32_t height, std::array<std::uint32_t, 2> size) {
    if (size[0] == 0 || size[1] == 0)
        throw std::logic_error(fmt::format("workgroup size {}x{} has a zero side", size[0], size[1]));
    // 17 over 8 gives 3.
    const auto up = [](std::uint32_t v, std::uint32_t d) { return std::max<std::uint32_t>(1, (v + d - 1) / d); };
    return {up(width, size[0]), up(height, size[1]), 1};
}

}  // namespace zorva::gpu::ctx
