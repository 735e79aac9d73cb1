// libFuzzer target over the readers of the mask-effect import: Camera Raw local presets,
// Lightroom local templates, mask-effect files and whole archives of them (the first byte
// picks the reader; the rest is the file). Any bytes give presets or a failure whose text is
// one the readers are known to give, never a crash.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/develop/mask_effect_files.h"
#include "zorva/foreign/lua_settings.h"
#include "zorva/meta/xmp.h"

namespace {

namespace files = zorva::engine::cmd::mask_effect_files;

void check(bool ok) {
    if (!ok) std::abort();
}

bool one_of_the_readers_texts(const std::string& message) {
    static constexpr std::string_view KNOWN[] = {
        "not a local correction preset (no crs:Local\u2026 settings)",
        "not a local adjustment preset",
        "no adjustments in this local preset",
        "no effect presets in the file",
    };
    for (const auto k : KNOWN)
        if (message == k) return true;
    return message.starts_with("unreadable local preset: ") || message.starts_with("not an effect preset file");
}

std::string_view without_boms(std::string_view text) {
    while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return text;
}

void check_read(const std::expected<files::LocalPreset, zorva::base::ErrorCause>& read, const std::string& parser_message) {
    if (read) {
        check(!read->first.name.empty());
        check(std::is_sorted(read->second.begin(), read->second.end()));
        return;
    }
    check(read.error().message == parser_message || one_of_the_readers_texts(read.error().message));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::string_view body = all.substr(1);
    switch (static_cast<std::uint8_t>(all[0]) % 4) {
    case 0: {
        const std::string text = zorva::base::to_valid_utf8(body);
        const auto parsed = zorva::meta::xmp::parse_xmp(without_boms(text));
        const auto read = files::parse_local_xmp(text, "Fuzz");
        check_read(read, parsed ? std::string() : parsed.error().message());
        check(files::is_local_xmp(text) == (parsed && files::xmp_local_fields(*parsed).has_value()));
        break;
    }
    case 1: {
        const std::string text = zorva::base::to_valid_utf8(body);
        const auto parsed = zorva::foreign::parse_lua(without_boms(text));
        const auto read = files::parse_lr_local_template(text, "Fuzz");
        check_read(read, parsed ? std::string() : parsed.error().message);
        if (files::is_lr_local_template(text))
            check(read || read.error().message == "no adjustments in this local preset" ||
                  read.error().message.starts_with("unreadable local preset: "));
        break;
    }
    case 2: {
        const auto read = files::parse_file(body);
        if (read) {
            check(!read->empty());
        } else {
            check(one_of_the_readers_texts(read.error().message));
        }
        break;
    }
    default: {
        std::vector<files::Found> found;
        std::vector<files::Failure> failed;
        const bool counted = files::found_in("Fuzz Pack.zip", body, std::nullopt, found, failed);
        check(counted || (found.empty() && failed.empty()));
        for (const auto& f : found) check(f.file.starts_with("Fuzz Pack.zip/") && f.dir.starts_with("Fuzz Pack.zip/"));
        // A member's failure is a reader's text or a parser's; parsers' texts are not known
        // here, but never empty.
        for (const auto& [file, message] : failed) check(file.starts_with("Fuzz Pack.zip/") && !message.empty());
    }
    }
    return 0;
}
