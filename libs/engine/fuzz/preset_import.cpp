// libFuzzer target over the preset import's reader of one preset file by its extension (the
// first byte picks the extension; the rest is the file): archives, looks, XMP presets,
// templates, photos and the program's own files. Any bytes give presets or a failure with a
// text, never a crash. The zip and property-list readers have targets of their own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "zorva/engine/presets/read.h"

namespace {

namespace pi = zorva::engine::preset_import;

void check(bool ok) {
    if (!ok) std::abort();
}

constexpr std::string_view PATHS[] = {"Pack/a.zip", "Looks/b.lmp",       "c.mplumpack", "Presets/d.xmp",
                                      "e.lrtemplate", "Photos/f.dng",    "g.bnpreset",  "h"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    if (size == 0) return 0;
    const auto path = PATHS[static_cast<std::uint8_t>(all[0]) % std::size(PATHS)];
    const auto read = pi::read_presets(path, all.substr(1), "Fuzz");
    if (read) {
        check(!read->empty());
        for (const auto& r : *read) check(!r.preset.id.empty());
    } else {
        check(!read.error().message.empty());
    }
    return 0;
}
