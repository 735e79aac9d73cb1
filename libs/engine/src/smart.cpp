/*
 * Names, reads and checks smart preview files: a magic line, one line of JSON, then a JPEG
 * picture. Loading reads the whole file and passes it to the decoder, which returns the scaled
 * pixels and the camera tone if the header has one. The validity check reads only the start and
 * the end of a file, so it costs little but does not prove that the picture decodes.
 */
#include "zorva/engine/smart.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/codecs/decode.h"
#include "zorva/engine/render_keys.h"
#include "zorva/json/read.h"
#include "zorva/pipeline/tone_json.h"
#include "zorva/raster/par_rows.h"

namespace zorva::engine::smart {

namespace {

constexpr std::string_view MAGIC = "BNSP1\n";
// All that is_valid reads from the start of a file; the header line and the picture's first two
// bytes must fit within it.
constexpr std::size_t HEAD_BYTES = 4096;

// The header's JSON text: from offset 6 to the first line feed; none when there is none.
std::optional<std::pair<std::string_view, std::size_t>> header_of(std::span<const std::uint8_t> bytes) {
    // The magic must have been checked before this, or the start could lie past the end of a short
    // input.
    const auto* begin = bytes.data() + MAGIC.size();
    const auto* end = bytes.data() + bytes.size();
    const auto* lf = std::find(begin, end, std::uint8_t{'\n'});
    if (lf == end) return std::nullopt;
    // The second value is where the picture begins, counted from the start of the file: with the
    // header "{}" the line feed is at 8 and the picture at 9.
    return std::pair{std::string_view(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(lf - begin)),
                     static_cast<std::size_t>(lf - bytes.data()) + 1};
}

bool has_magic(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= MAGIC.size() && std::equal(MAGIC.begin(), MAGIC.end(), bytes.begin());
}

// A missing key, a fraction, text, zero or a negative number all give false.
bool positive_integer(const nlohmann::json& header, const char* key) {
    const auto it = header.find(key);
    if (it == header.end()) return false;
    if (it->is_number_unsigned()) return it->get<std::uint64_t>() > 0;
    if (it->is_number_integer()) return it->get<std::int64_t>() > 0;
    return false;
}

}  // namespace

// The name is derived from the photo's source text, so a change in that text leads to another
// file.
std::string file_name(const catalog::model::Photo& photo) {
    return render_keys::source_key(render_keys::source_text(photo)).to_hex() + ".bnsp";
}

// The first two hex digits name a subfolder, which spreads the files out: a name starting with
// "3f" goes into the folder "3f".
std::filesystem::path sharded_file_path(const std::filesystem::path& folder, const catalog::model::Photo& photo) {
    const std::string name = file_name(photo);
    return folder / name.substr(0, 2) / name;
}

std::filesystem::path flat_file_path(const std::filesystem::path& folder, const catalog::model::Photo& photo) {
    return folder / file_name(photo);
}

std::expected<std::pair<raster::RgbImage, std::optional<pipeline::tone::CameraTone>>, std::string> decode(
    std::span<const std::uint8_t> bytes) {
    if (!has_magic(bytes)) return std::unexpected("not a smart preview");
    const auto header_text = header_of(bytes);
    if (!header_text) return std::unexpected("bad smart preview");
    const auto header = json::parse_value(header_text->first);
    if (!header) return std::unexpected(header.error().message());

    // Both header fields are optional. Without a numeric scale the pixels stay as decoded, and a
    // tone that can't be read is left out without failing the preview.
    float scale = 1.0f;
    std::optional<pipeline::tone::CameraTone> tone;
    if (header->is_object()) {
        if (const auto it = header->find("scale"); it != header->end() && it->is_number())
            scale = it->get<float>();
        if (const auto it = header->find("tone"); it != header->end())
            if (auto read = json::from_value<pipeline::tone::CameraTone>(*it)) tone = std::move(*read);
    }

    auto decoded = codecs::decode(bytes.subspan(header_text->second), codecs::DecodeOptions{});
    if (!decoded) return std::unexpected(decoded.error().message());
    raster::RgbImage picture = std::move(decoded->rgb);
    // Applies the header's scale to every pixel: at scale 2, a value of 0.5 becomes 1.0.
    raster::par_rows(picture.pixels(), picture.width(), [scale](std::size_t, std::span<raster::Rgb> row) {
        for (raster::Rgb& p : row) p = p * scale;
    });
    return std::pair{std::move(picture), std::move(tone)};
}

std::expected<DecodedSource, std::string> load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes;
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A file that can't be opened leaves the stream failed but not at its end, and is reported
    // here. An empty file gets past this and is refused by decode, as it lacks the magic.
    if (!in && !in.eof()) return std::unexpected(fmt::format("{}: {}", path.string(), std::strerror(errno)));
    auto decoded = decode(bytes);
    if (!decoded) return std::unexpected(decoded.error());
    DecodedSource source;
    source.picture = std::make_shared<const raster::RgbImage>(std::move(decoded->first));
    source.camera_tone = std::move(decoded->second);
    return source;
}

bool is_valid(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<std::uint8_t> head(HEAD_BYTES);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // Cut to the bytes really read, so the zero filling after a short file is not taken for
    // content.
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (head.size() < MAGIC.size() + 1 || !has_magic(head)) return false;
    const auto header_text = header_of(head);
    if (!header_text) return false;
    const auto header = json::parse_value(header_text->first);
    if (!header || !header->is_object() || !positive_integer(*header, "w") || !positive_integer(*header, "h"))
        return false;
    const std::size_t jpeg = header_text->second;
    // FF D8 is the marker that opens a JPEG, and it must follow the header's line feed directly.
    if (jpeg + 2 > head.size() || head[jpeg] != 0xFF || head[jpeg + 1] != 0xD8) return false;
    // A file shorter than the head buffer has set the end and fail flags; uncleared, they would
    // make the seek fail and a small but whole preview count as bad.
    in.clear();
    in.seekg(-2, std::ios::end);
    std::array<char, 2> tail{};
    if (!in || !in.read(tail.data(), 2)) return false;
    // FF D9 closes a JPEG, so a file cut off while being written normally fails here. The casts
    // are needed because char may be signed, and 0xFF would then read as -1.
    return static_cast<std::uint8_t>(tail[0]) == 0xFF && static_cast<std::uint8_t>(tail[1]) == 0xD9;
}

}  // namespace zorva::engine::smart
