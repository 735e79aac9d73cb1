/*
 * Encodes smart previews into .bnsp files and reads them back. Such a file is a magic line, one
 * line of JSON and a JPEG; encode divides the picture by a scale so that its values fit into 8
 * bits, and decode multiplies by the number in the header. A file is named by a key of its photo's
 * source and belongs in a subfolder of the name's first two characters, but files directly in the
 * folder are found too. Validity and staleness are judged from the file's start and last two
 * bytes, without decoding the picture.
 */
#include "zorva/engine/library/smart.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/codecs/decode.h"
#include "zorva/codecs/encode.h"
#include "zorva/codecs/jpeg.h"
#include "zorva/codecs/jpeg_par.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/files/read.h"
#include "zorva/engine/render/keys.h"
#include "zorva/json/read.h"
#include "zorva/json/sink.h"
#include "zorva/json/writer.h"
#include "zorva/pipeline/tone_json.h"
#include "zorva/raster/par_rows.h"

namespace zorva::engine::smart {

namespace {

constexpr std::string_view MAGIC = "BNSP1\n";
// A header has to end within this many bytes, with two bytes of JPEG after it, or is_valid rejects
// the file; decode has no such limit.
constexpr std::size_t HEAD_BYTES = 4096;
constexpr std::uint8_t QUALITY = 97;
// Only the brightest 0.05 % of the pixels may clip.
constexpr double KEEP = 0.9995;

// The header's JSON text: from offset 6 to the first line feed, and the offset after that
// line feed; none when there is none.
std::optional<std::pair<std::string_view, std::size_t>> header_of(std::span<const std::uint8_t> bytes) {
    // Needs at least the six bytes of the magic, which callers ensure by testing has_magic first;
    // fewer would put begin past the end.
    const auto* begin = bytes.data() + MAGIC.size();
    const auto* end = bytes.data() + bytes.size();
    const auto* lf = std::find(begin, end, std::uint8_t{'\n'});
    if (lf == end) return std::nullopt;
    return std::pair{std::string_view(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(lf - begin)),
                     static_cast<std::size_t>(lf - bytes.data()) + 1};
}

bool has_magic(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= MAGIC.size() && std::equal(MAGIC.begin(), MAGIC.end(), bytes.begin());
}

// A JSON integer (not a float such as 100.0) that is not negative.
std::optional<std::uint64_t> whole(const nlohmann::json& header, const char* key) {
    const auto it = header.find(key);
    if (it == header.end()) return std::nullopt;
    return cmd::whole_number(*it);
}

// The first 4096 bytes and the parsed header, for the validity and staleness tests; the
// offset of the JPEG in the head.
struct Head {
    std::vector<std::uint8_t> bytes;
    nlohmann::json header;
    std::size_t jpeg = 0;
    std::uint64_t size = 0;
};

std::optional<Head> read_head(const files::OpenFile& file, const std::string& path) {
    Head head;
    head.size = file.size();
    head.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(HEAD_BYTES, file.size())));
    if (!file.read_at(path, 0, head.bytes.data(), head.bytes.size())) return std::nullopt;
    if (head.bytes.size() < MAGIC.size() + 1 || !has_magic(head.bytes)) return std::nullopt;
    const auto text = header_of(head.bytes);
    if (!text) return std::nullopt;
    auto header = json::parse_value(text->first);
    if (!header) return std::nullopt;
    head.header = std::move(*header);
    head.jpeg = text->second;
    return head;
}

// Tests the frame of the file without decoding: a header with positive whole w and h, the JPEG's
// start marker right behind it and the JPEG's end marker as the last two bytes. A file cut short
// usually lacks the end marker.
bool valid_head(const files::OpenFile& file, const std::string& path, const Head& head) {
    if (!head.header.is_object()) return false;
    for (const char* key : {"w", "h"}) {
        const auto side = whole(head.header, key);
        if (!side || *side == 0) return false;
    }
    if (head.jpeg + 2 > head.bytes.size() || head.bytes[head.jpeg] != 0xFF || head.bytes[head.jpeg + 1] != 0xD8)
        return false;
    std::array<std::uint8_t, 2> tail{};
    // The size test comes first, because size - 2 would wrap around for a smaller file.
    if (head.size < 2 || !file.read_at(path, head.size - 2, tail.data(), 2)) return false;
    return tail[0] == 0xFF && tail[1] == 0xD9;
}

std::uint8_t srgb_byte(float v, float scale) {
    float x = v / scale;
    if (!(x > 0.0f)) x = 0.0f;  // NaN too
    x = std::min(x, 1.0f);
    // The sRGB curve. With scale 4, a value of 2 becomes x = 0.5, is coded as about 0.735 and
    // gives the byte 188.
    const float coded = x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
    return static_cast<std::uint8_t>(std::min(std::round(coded * 255.0f), 255.0f));
}

// The k-th smallest of the pixels' brightest finite channel, at least 1.
float scale_of(const raster::RgbImage& image) {
    // fmax passes over a NaN channel, so such a pixel still counts by its other channels; one with
    // a channel of plus infinity is left out below.
    const raster::Plane peaks = image.map([](const raster::Rgb& p) { return std::fmax(std::fmax(p.r, p.g), p.b); });
    std::vector<float> finite;
    finite.reserve(peaks.pixels().size());
    for (const float v : peaks.pixels())
        if (std::isfinite(v)) finite.push_back(v);
    if (finite.empty()) return 1.0f;
    const std::size_t n = finite.size();
    // An index into the sorted values. For 5001 pixels it is floor(4998.4995) = 4998, so at most
    // two lie above the scale; for 1000 it is 999, the brightest itself, and no finite value
    // clips.
    const auto k = std::min(n - 1, static_cast<std::size_t>(std::floor(static_cast<double>(n) * KEEP)));
    std::nth_element(finite.begin(), finite.begin() + static_cast<std::ptrdiff_t>(k), finite.end());
    // A picture with no value above 1 is stored unscaled rather than brightened.
    return std::max(finite[k], 1.0f);
}

bool hex_lower(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::optional<Existing> parse_existing(std::string_view text) {
    if (text == "move") return Existing::Move;
    if (text == "leave") return Existing::Leave;
    if (text == "discard") return Existing::Discard;
    return std::nullopt;
}

std::string file_name(const catalog::model::Photo& photo) {
    // 32 hex digits and the five characters of the extension make the 37 that files() tests for.
    return render_keys::source_key(render_keys::source_text(photo)).to_hex() + ".bnsp";
}

std::filesystem::path sharded_file_path(const std::filesystem::path& folder, const catalog::model::Photo& photo) {
    const std::string name = file_name(photo);
    return folder / name.substr(0, 2) / name;
}

std::filesystem::path flat_file_path(const std::filesystem::path& folder, const catalog::model::Photo& photo) {
    return folder / file_name(photo);
}

std::filesystem::path existing_file_path(const std::filesystem::path& folder, const std::filesystem::path& sharded) {
    std::error_code ec;
    if (std::filesystem::exists(sharded, ec)) return sharded;
    const auto flat = folder / sharded.filename();
    if (std::filesystem::exists(flat, ec)) return flat;
    // Neither exists, so the answer is where a new file belongs; a caller can't take the result as
    // proof that the file is there.
    return sharded;
}

// Lists what it can reach: a folder that fails to open gives an empty list, and a failing
// subfolder does not end the search.
std::vector<std::filesystem::path> files(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    std::filesystem::directory_iterator top(folder, ec);
    if (ec) return out;
    for (; top != std::filesystem::directory_iterator(); top.increment(ec)) {
        if (ec) break;
        const auto& entry = *top;
        std::error_code kind_ec;
        // Doesn't follow links, so a linked file isn't listed and a linked folder isn't entered.
        // This matters because migrate moves or deletes what is listed.
        const auto status = entry.symlink_status(kind_ec);
        if (kind_ec) continue;
        const std::string name = entry.path().filename().string();
        if (std::filesystem::is_directory(status)) {
            if (name.size() != 2 || !hex_lower(name)) continue;
            std::error_code shard_ec;
            std::filesystem::directory_iterator shard(entry.path(), shard_ec);
            if (shard_ec) continue;
            for (; shard != std::filesystem::directory_iterator(); shard.increment(shard_ec)) {
                if (shard_ec) break;
                std::error_code file_ec;
                if (!std::filesystem::is_regular_file(shard->symlink_status(file_ec)) || file_ec) continue;
                const std::string file = shard->path().filename().string();
                // In a subfolder the name has to be complete: 32 lowercase hex digits that begin
                // with the folder's own two, then the extension.
                if (file.size() == 37 && file.ends_with(".bnsp") && file.starts_with(name) &&
                    hex_lower(std::string_view(file).substr(0, 32)))
                    out.push_back(shard->path());
            }
        } else if (std::filesystem::is_regular_file(status) && entry.path().extension() == ".bnsp") {
            // Directly in the folder the extension is enough, so a file with some other name is
            // listed as well.
            out.push_back(entry.path());
        }
    }
    return out;
}

std::pair<std::uint64_t, std::uint64_t> stats(const std::filesystem::path& folder) {
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;
    constexpr std::uint64_t MAX = ~std::uint64_t{0};
    for (const auto& path : files(folder)) {
        if (count != MAX) ++count;
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        // The sum stops at the largest value instead of wrapping; comparing with MAX - bytes tests
        // this without overflowing itself. A file whose size can't be read is still in the count.
        if (!ec) bytes = size > MAX - bytes ? MAX : bytes + size;
    }
    return {count, bytes};
}

std::expected<std::vector<std::uint8_t>, base::ErrorCause> encode(const raster::RgbImage& image,
                                                                 const std::optional<pipeline::tone::CameraTone>& tone) {
    const float scale = scale_of(image);
    const std::size_t w = image.width();
    raster::PixelVec<raster::Rgba8> coded(image.pixels().size());
    const raster::Rgb* src = image.pixels().data();
    raster::par_rows(std::span<raster::Rgba8>(coded), w, [&](std::size_t y, std::span<raster::Rgba8> row) {
        // Each call writes to its own row and just reads the shared picture, so the rows need no
        // lock.
        const raster::Rgb* s = src + y * w;
        for (std::size_t x = 0; x < row.size(); ++x)
            row[x] = {srgb_byte(s[x].r, scale), srgb_byte(s[x].g, scale), srgb_byte(s[x].b, scale), 255};
    });
    const raster::Rgba8Image rgba(w, image.height(), std::move(coded));

    const auto wrapped = codecs::encode::EncodeImage::rgba8(rgba);
    if (auto ok = wrapped.validate(); !ok) return std::unexpected(base::ErrorCause::of(ok.error()));
    if (w > 65535 || image.height() > 65535)
        return std::unexpected(base::ErrorCause{base::ErrorKind::TooLarge, "JPEG dimensions are limited to 65535"});
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(rgba.pixels().data());
    auto jpeg = codecs::jpeg_par::encode(std::span(bytes, rgba.pixels().size() * 4), w, image.height(), 4, QUALITY, 0, {});
    if (!jpeg) return std::unexpected(base::ErrorCause::of(jpeg.error()));

    std::string header;
    json::StringSink sink(header);
    json::Writer out(sink);
    // The reading side looks these names up: enc and look_version in is_stale, w and h in
    // valid_head, scale and tone in decode. A renamed key has to change on both sides.
    out.begin_object();
    out.key("enc");
    out.u64(ENCODING_VERSION);
    out.key("h");
    out.u64(image.height());
    out.key("look_version");
    out.u64(LOOK_VERSION);
    out.key("scale");
    out.f64(static_cast<double>(scale));
    if (tone) {
        out.key("tone");
        json::Codec<pipeline::tone::CameraTone>::write(out, *tone);
    }
    out.key("w");
    out.u64(w);
    out.end_object();

    std::vector<std::uint8_t> file;
    file.reserve(MAGIC.size() + header.size() + 1 + jpeg->size());
    file.insert(file.end(), MAGIC.begin(), MAGIC.end());
    file.insert(file.end(), header.begin(), header.end());
    // header_of ends the header at the first line feed, so the JSON before it must not contain
    // one.
    file.push_back('\n');
    file.insert(file.end(), jpeg->begin(), jpeg->end());
    return file;
}

std::expected<std::pair<raster::RgbImage, std::optional<pipeline::tone::CameraTone>>, base::ErrorCause> decode(
    std::span<const std::uint8_t> bytes) {
    const auto malformed = [](std::string text) {
        return std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, std::move(text)});
    };
    if (!has_magic(bytes)) return malformed("not a smart preview");
    const auto header_text = header_of(bytes);
    if (!header_text) return malformed("bad smart preview");
    const auto header = json::parse_value(header_text->first);
    if (!header) return malformed(header.error().message());

    // Stays 1 when the header has no numeric scale, which leaves the picture as the JPEG holds it.
    float scale = 1.0f;
    std::optional<pipeline::tone::CameraTone> tone;
    if (header->is_object()) {
        if (const auto it = header->find("scale"); it != header->end() && it->is_number())
            scale = it->get<float>();
        // A tone that doesn't parse is dropped, and the picture still loads without it.
        if (const auto it = header->find("tone"); it != header->end())
            if (auto read = json::from_value<pipeline::tone::CameraTone>(*it)) tone = std::move(*read);
    }

    const auto jpeg = bytes.subspan(header_text->second);
    // Our files never hold more than 2560 pixels a side: a larger picture is not ours, and
    // would cost gigabytes of floats before the decoder's own limit stops it.
    if (const auto markers = codecs::jpeg::parse_markers(jpeg);
        markers && std::max(markers->width, markers->height) > MAX_STORED_SIDE)
        return malformed("bad smart preview");
    auto decoded = codecs::decode(jpeg, codecs::DecodeOptions{});
    if (!decoded) return std::unexpected(base::ErrorCause::of(decoded.error()));
    raster::RgbImage picture = std::move(decoded->rgb);
    // Undoes the division in srgb_byte: a value of 2 stored as 0.5 with scale 4 comes back as
    // about 2. Values above the scale were clipped and come back as about the scale.
    raster::par_rows(picture.pixels(), picture.width(), [scale](std::size_t, std::span<raster::Rgb> row) {
        for (raster::Rgb& p : row) p = p * scale;
    });
    return std::pair{std::move(picture), std::move(tone)};
}

std::expected<DecodedSource, base::ErrorCause> load(const std::filesystem::path& path) {
    const std::string name = path.string();
    auto file = files::OpenFile::open(name);
    if (!file) return std::unexpected(std::move(file.error()));
    auto bytes = file->read_all(name);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto decoded = decode(*bytes);
    // Any decoding failure becomes Malformed, while errors from opening and reading are passed on
    // as they are, so a caller can tell a bad file from an unreachable one.
    if (!decoded) return std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, std::move(decoded.error().message)});
    DecodedSource source;
    source.picture = std::make_shared<const raster::RgbImage>(std::move(decoded->first));
    source.camera_tone = std::move(decoded->second);
    return source;
}

bool is_valid(const std::filesystem::path& path) {
    const std::string name = path.string();
    const auto file = files::OpenFile::open(name);
    if (!file) return false;
    const auto head = read_head(*file, name);
    return head && valid_head(*file, name, *head);
}

// False also for a file that can't be read or isn't valid, so a caller who needs a usable file has
// to ask is_valid as well.
bool is_stale(const std::filesystem::path& path) {
    const std::string name = path.string();
    const auto file = files::OpenFile::open(name);
    if (!file) return false;
    const auto head = read_head(*file, name);
    if (!head || !valid_head(*file, name, *head)) return false;
    const auto look = whole(head->header, "look_version");
    const auto enc = whole(head->header, "enc");
    // A missing version counts as old, while a file with higher versions than the current ones is
    // not stale.
    return !look || *look < LOOK_VERSION || !enc || *enc < ENCODING_VERSION;
}

// Returns the error instead of throwing. A rename across file systems fails, and migrate answers a
// failed rename step by copying the file.
std::error_code system_rename(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    return ec;
}

}  // namespace zorva::engine::smart
