// libFuzzer target over the preset file reader: the first byte gives the length of a file
// name taken from the bytes after it, the rest is the file's content. No input may crash;
// a failure is one of the reader's own texts or a record reader's message, and what reads
// is complete (settings objects, no flags, names and groups filled) and reads back the same
// from the text written for it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/develop/presets.h"
#include "zorva/engine/presets/files.h"

namespace {

namespace presets = zorva::engine::presets;

void check(bool ok) {
    if (!ok) std::abort();
}

bool known_failure(std::string_view e) {
    static constexpr std::array<std::string_view, 9> PREFIXES = {
        "not a preset file: ", "unknown preset format `", "missing field `", "duplicate field `", "invalid type: ",
        "invalid value: ",     "invalid length ",         "unknown variant `", "recursion limit exceeded"};
    if (e == "no develop settings in this XMP file") return true;
    if (e.starts_with("preset `") && e.ends_with("` has no settings object")) return true;
    for (std::string_view p : PREFIXES)
        if (e.starts_with(p)) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t name_size = std::min<std::size_t>(data[0] % 48, input.size());
    const std::filesystem::path path(std::string(input.substr(0, name_size)));
    const std::string_view bytes = input.substr(name_size);

    const auto read = presets::parse_preset_file(path, bytes);
    if (!read) {
        check(known_failure(read.error().message));
        return 0;
    }
    for (const auto& p : *read) {
        check(p.settings->is_object());
        check(!p.favorite && !p.builtin);
        check(!zorva::base::trim_white(p.name).empty());
        check(!zorva::base::trim_white(p.group).empty());
    }
    const auto again = presets::parse_preset_file("again.bnpreset", presets::to_bnpreset(*read));
    check(again.has_value() && again->size() == read->size());
    for (std::size_t i = 0; i < read->size(); ++i) {
        const auto& a = (*read)[i];
        const auto& b = (*again)[i];
        check(a.id == b.id && a.name == b.name && a.group == b.group && a.settings->dump() == b.settings->dump());
    }
    return 0;
}
