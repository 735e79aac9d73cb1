// Where the helper program is. The build tree's layout comes from the build (a path relative to
// its top folder), in this one source file.
#include <unistd.h>

#include <system_error>

#include "zorva/raw/rawd.h"

#ifndef ZORVA_RAWD_IN_BUILD
#define ZORVA_RAWD_IN_BUILD "apps/zorva/zorva-rawd"
#endif

namespace zorva::raw::rawd {
namespace {

bool runnable(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::filesystem::path> locate() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    const auto beside = exe.parent_path() / "zorva-rawd";
    if (runnable(beside)) return beside;
    // A program of the build tree (tests, benchmarks): up to the folder the build was made in.
    for (auto dir = exe.parent_path(); dir.has_relative_path(); dir = dir.parent_path()) {
        if (!std::filesystem::exists(dir / "CMakeCache.txt", ec)) continue;
        const auto built = dir / ZORVA_RAWD_IN_BUILD;
        if (runnable(built)) return built;
        break;
    }
    return std::nullopt;
}

}  // namespace zorva::raw::rawd
