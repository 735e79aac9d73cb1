// libFuzzer target over export parameters: any JSON text through the strict checker, the
// lenient reader and writer, the filter, the watermark reader and the preset expansion.
// Every answer must be a value (no exception, no crash), and the reader, writer and filter
// must agree with one another.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zorva/engine/export/options.h"
#include "zorva/engine/session.h"
#include "zorva/json/read.h"
#include "zorva/engine/export/presets.h"

namespace {

using zorva::engine::export_::ExportOptions;

zorva::engine::Session& session() {
    static zorva::engine::Session* s = [] {
        auto* made = new zorva::engine::Session();
        auto& presets = made->library.prefs.export_presets;
        presets.push_back({"Web", nlohmann::json{{"format", "webp"}, {"foo", 1}}});
        presets.push_back({"Odd", nlohmann::json("jpeg")});
        return made;
    }();
    return *s;
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = zorva::json::parse_value(text, 1 << 16);
    if (!value) return 0;
    const nlohmann::json& p = *value;
    (void)ExportOptions::validate("export.savePreset", p);
    (void)ExportOptions::has_size_param(p);
    const ExportOptions read = ExportOptions::from_json(p);
    check(ExportOptions::from_json(read.to_json()) == read);
    const nlohmann::json known = ExportOptions::known_keys_only(p);
    check(ExportOptions::known_keys_only(known) == known);
    check(ExportOptions::from_json(known) == read);
    (void)zorva::engine::export_::watermark_from_json(p);
    if (p.is_object()) {
        if (const auto mark = p.find("watermark"); mark != p.end()) {
            (void)zorva::engine::export_::watermark_from_json(*mark);
            (void)ExportOptions::validate_watermark("slideshow.overlays", *mark);
        }
    }
    (void)zorva::engine::ExportPresets{session()}.expand(p);
    return 0;
}
