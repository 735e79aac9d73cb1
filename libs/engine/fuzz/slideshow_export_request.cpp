// libFuzzer target over the slideshow export's request reader: any JSON text through
// Request::parse. Every answer must be a value (no exception, no crash); an accepted request
// keeps its settings in range, its path trimmed and not empty, a name only for JPEG, and reads
// back the same from its settings' JSON form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zorva/engine/slideshow/export/request.h"
#include "zorva/json/read.h"

namespace {

namespace se = zorva::engine::slideshow_export;

void require(bool ok) {
    if (!ok) std::abort();
}

bool white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = zorva::json::parse_value(text, 1 << 16);
    if (!value) return 0;
    auto request = se::Request::parse(*value);
    if (!request) {
        require(!request.error().message.empty());
        return 0;
    }
    const se::ExportSettings& s = request->settings;
    const bool video = s.format == se::Format::Video;
    require(s.size >= 64 && s.size <= (video ? 2160u : 8192u));
    require(s.quality >= 1 && s.quality <= 100);
    require(s.fps == 24 || s.fps == 25 || s.fps == 30 || s.fps == 60);
    require(s.container == "mp4" || s.container == "webm");
    require(s.speed >= 1 && s.speed <= 10);
    require(!request->path.empty() && !white(request->path.front()) && !white(request->path.back()));
    require(!request->name || s.format == se::Format::Jpeg);
    nlohmann::json again = s.to_json();
    again["path"] = request->path;
    auto back = se::Request::parse(again);
    require(back && back->settings == s && back->path == request->path);
    return 0;
}
