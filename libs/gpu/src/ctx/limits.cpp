/*
 * Turns environment text into settings and byte limits. Options::from_env passes the limits text
 * on unparsed, parse_limits makes a pair of limits from it or nothing, and lowered applies such a
 * pair to a device's limits.
 */
#include <cstdlib>

#include "ctx/core.h"
#include "zorva/base/trim.h"
#include "zorva/gpu/ctx.h"

namespace zorva::gpu::ctx {
namespace {

bool strip_suffix(std::string& s, std::string_view suffix) {
    // The size test comes first, since the subtraction after it would wrap for a short text.
    if (s.size() < suffix.size() || s.compare(s.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    s.resize(s.size() - suffix.size());
    return true;
}

std::optional<std::string> env_text(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

}  // namespace

std::optional<LimitsOverride> parse_limits(std::string_view text) {
    std::string t(base::trim(text));
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (t == "webgpu" || t == "default" || t == "downlevel") return LimitsOverride{128 * MIB, 256 * MIB};
    // Order matters: "64mbmib" ends as 64, while "64mibmb" keeps its "mib" and is refused at the
    // digits.
    while (strip_suffix(t, "mib")) {
    }
    while (strip_suffix(t, "mb")) {
    }
    t = std::string(base::trim(t));
    std::string_view digits = t;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        // Twice n MiB must fit the byte count.
        if (n > ((~std::uint64_t{0} >> 21) - 9) / 10) return std::nullopt;
        // The bound above leaves room for the largest next digit, 9.
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // "0" counts as 1, giving a 1 MiB binding and a 2 MiB buffer.
    n = std::max<std::uint64_t>(n, 1);
    return LimitsOverride{n * MIB, 2 * n * MIB};
}

Limits lowered(Limits limits, const LimitsOverride& o) {
    // Taking the smaller value means an override can't raise a limit.
    limits.storage_binding = std::min(limits.storage_binding, o.storage_binding);
    limits.buffer_size = std::min(limits.buffer_size, o.buffer_size);
    return limits;
}

Options Options::from_env() {
    // The two test switches are read once; later changes of the environment do nothing.
    static const auto switches = [] {
        const auto allow = env_text("ZORVA_GPU_ALLOW_SOFTWARE");
        const auto validation = env_text("ZORVA_GPU_VALIDATION");
        // Software needs exactly "1"; validation is on for any set value but "0", even an empty
        // one.
        return std::pair<bool, bool>{allow && *allow == "1", validation && *validation != "0"};
    }();
    Options o;
    o.allow_software = switches.first;
    o.validation = switches.second;
    o.limits_text = env_text("ZORVA_GPU_LIMITS");
    return o;
}

}  // namespace zorva::gpu::ctx
