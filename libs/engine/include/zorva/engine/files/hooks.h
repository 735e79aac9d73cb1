#pragma once
// The file-system callables through which the media cache loads photos on any worker thread
// without the session: shared, callable from several threads at once, without state. A load
// that fails says why with the lower library's kind (missing, unsupported, too large, damaged).

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/engine/import/probe_info.h"
#include "zorva/pipeline/source.h"
#include "zorva/raster/image.h"

namespace zorva::engine::files {

class LookMemo;

// A photo's linear Rec. 2020 picture and the facts that go with it into the pipeline.
struct Loaded {
    raster::RgbImage picture;
    pipeline::SourceInfo info;
};

// The same with the AI-denoised twin of the picture, of exactly its size, when there is one.
struct LoadedPair {
    raster::RgbImage picture;
    std::optional<raster::RgbImage> twin;
    pipeline::SourceInfo info;
};

// Where a photo's denoised picture lies and the key its header must carry to be current.
struct DenoiseSpec {
    std::string path;
    std::string key;
    // Whether the picture is current (true), not there (false), or why that is not known.
    std::function<std::expected<bool, base::ErrorCause>()> check;
};

// Full size: the largest value.
inline constexpr std::uint64_t FULL_SIZE = UINT64_MAX;

struct PlainLoader {
    std::function<std::expected<Loaded, base::ErrorCause>(const std::string& path, std::uint64_t max_side)> call;
    // The same, a raw's starting colour found in or kept in `looks`; when absent, `call`.
    std::function<std::expected<Loaded, base::ErrorCause>(const std::string& path, std::uint64_t max_side,
                                                          LookMemo& looks)>
        call_remembering;
};
struct PairLoader {
    std::function<std::expected<LoadedPair, base::ErrorCause>(const std::string& path, std::uint64_t max_side,
                                                              const DenoiseSpec& spec)>
        call;
    std::function<std::expected<LoadedPair, base::ErrorCause>(const std::string& path, std::uint64_t max_side,
                                                              const DenoiseSpec& spec, LookMemo& looks)>
        call_remembering;
};
struct Prober {
    std::function<std::expected<ProbeInfo, base::ErrorCause>(const std::string& path)> call;
    bool notes_opened = false;  // every probe it makes carries ProbeInfo::opened
};
// A photo file's bytes, read whole; "{path}: {system text}" when it cannot be read, or why it
// is refused before it is read (read_photo).
struct FileReader {
    std::function<std::expected<std::vector<std::uint8_t>, base::ErrorCause>(const std::string& path)> call;
};
// A raw file's embedded preview as 8-bit sRGB, none when there is no usable one.
struct PreviewLoader {
    std::function<std::optional<raster::Rgba8Image>(const std::string& path, std::uint64_t max_side)> call;
};

}  // namespace zorva::engine::files
