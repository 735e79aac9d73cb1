// What the AV1 encoder hands the video writers: stored samples, and the file format chosen.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zorva::codecs::video {

// One temporal unit of OBUs as stored in the file, lasting `frames` video frames.
struct Sample {
    std::vector<std::uint8_t> data;
    std::uint64_t frames = 1;
    bool key = false;
};

enum class Container : std::uint8_t { Mp4, WebM };

// "mp4" or "webm", any case, surrounding whitespace ignored.
std::optional<Container> parse_container(std::string_view text);

}  // namespace zorva::codecs::video
