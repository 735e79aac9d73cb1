// libFuzzer target over the preset import's readers of outside files: the zip reader, the
// XML property-list reader and the reader of one preset file by its extension (the first
// byte picks the extension; the rest is the file). Any bytes give values or an error text,
// never a crash; what a zip gives stays within its budgets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "zorva/engine/preset_import.h"
#include "zorva/engine/preset_luminar.h"
#include "zorva/engine/preset_read.h"

namespace {

namespace pi = zorva::engine::preset_import;
namespace lum = zorva::engine::preset_luminar;

void check(bool ok) {
    if (!ok) std::abort();
}

constexpr std::string_view PATHS[] = {"Pack/a.zip", "Looks/b.lmp",       "c.mplumpack", "Presets/d.xmp",
                                      "e.lrtemplate", "Photos/f.dng",    "g.bnpreset",  "h"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    // Small budgets, so that a few bytes can reach the limits.
    const auto members = pi::read_zip(all, pi::ZipLimits{1 << 16, 1 << 18});
    if (members) {
        std::size_t total = 0;
        for (const auto& m : *members) {
            check(m.bytes.size() <= (1u << 16));
            check(!m.name.empty() && !m.name.ends_with('/'));
            total += m.bytes.size();
        }
        check(total <= (1u << 18));
    } else {
        check(!members.error().empty());
    }
    const auto plist = lum::parse_plist(all);
    if (!plist) check(!plist.error().empty());
    if (size == 0) return 0;
    const auto path = PATHS[static_cast<std::uint8_t>(all[0]) % std::size(PATHS)];
    const auto read = pi::read_presets(path, all.substr(1), "Fuzz");
    if (read) {
        check(!read->empty());
        for (const auto& r : *read) check(!r.preset.id.empty());
    } else {
        check(!read.error().empty());
    }
    return 0;
}
