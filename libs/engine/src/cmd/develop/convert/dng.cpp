// Raws written as lossless DNGs beside them and the photos relinked to those: the DNG is
// decoded again and compared sample by sample before it is written, so a photo is only ever
// pointed at a file that holds exactly its raw data. The raw itself is never touched.

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/develop/camera_preview.h"
#include "zorva/engine/cmd/develop/convert.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/files/look_memo.h"
#include "zorva/engine/files/read.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/sidecar.h"
#include "zorva/raw/dngwrite.h"
#include "zorva/raw/probe.h"

namespace zorva::engine::cmd::convert {
namespace {

using Json = nlohmann::json;
namespace ops = catalog::ops;
namespace fs = std::filesystem;

constexpr std::string_view CONVERT_ID = "photo.convertToDng";

// Ignores case for ASCII letters only, whatever the locale: "DNG" and "Dng" both match.
bool is_dng_format(std::string_view format) {
    if (format.size() != 3) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        const char c = format[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != "dng"[i]) return false;
    }
    return true;
}

// Same kind of samples, same count and the same bits in every one, same shape.
bool same_raw_samples(const raw::RawImage& a, const raw::RawImage& b) {
    if (a.width != b.width || a.height != b.height || a.samples_per_pixel != b.samples_per_pixel) return false;
    // Also what allows the `std::get` below, which would throw if the two images held different
    // sample types.
    if (a.data.index() != b.data.index()) return false;
    return std::visit(
        [&](const auto& left) {
            const auto& right = std::get<std::remove_cvref_t<decltype(left)>>(b.data);
            if (left.size() != right.size()) return false;
            // Compares bytes and not values, so samples that merely count as equal don't pass. The
            // empty case is answered first because `memcmp` must not be given null pointers, even
            // for no bytes.
            return left.empty() || std::memcmp(left.data(), right.data(), left.size() * sizeof(left[0])) == 0;
        },
        a.data);
}

// File names may hold bytes that aren't UTF-8, while these texts go into JSON answers and error
// messages.
std::string shown_path(const fs::path& path) { return base::to_valid_utf8(path.native()); }

// Why a photo is not converted, in the order the tests are made; none when it can be.
std::optional<std::string> dng_refusal(const catalog::model::Photo& photo) {
    // The first reason that applies is the one reported. A virtual copy of a DNG is called a copy,
    // not a DNG, since the format test looks at `copy_of` itself.
    if (!photo.source.as_file()) return "not a file";
    if (photo.kind != catalog::model::MediaKind::Raw) return "not a raw photo";
    if (is_dng_format(photo.format)) return photo.copy_of ? "a virtual copy" : "already a DNG";
    if (photo.copy_of) return "a virtual copy";
    return std::nullopt;
}

// Name, source and format change in one op. Once the format is DNG, `dng_refusal` turns the photo
// away, so a second run skips it.
ops::Op relink_to(catalog::model::PhotoId id, const std::string& path, const std::string& file_name) {
    return ops::Relink{id, file_name, catalog::model::Source::file(path), std::string("DNG")};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, base::ErrorCause> lossless_dng(const raw::RawImage& image,
                                                                        const std::string& packet) {
    raw::dngwrite::DngWriteOptions options;
    // Without a packet the option stays unset, so no empty one is handed to the writer.
    if (!packet.empty()) options.xmp = packet;
    options.kind = static_cast<std::uint32_t>(raw::dngwrite::StorageKind::LosslessJpeg);
    options.size = 256;
    options.byte_order = tiff::ByteOrder::Little;
    auto bytes = raw::dngwrite::write_dng(image, options);
    if (!bytes) return std::unexpected(base::ErrorCause::of(bytes.error()));
    return std::move(*bytes);
}

// Offers one name per call: for the stem "a" first a.dng, then a-2.dng, then a-3.dng. The counter
// lives in the returned function, so each new source starts over, and it never runs out of names
// by itself.
fsx::NameSource dng_names(const fs::path& folder, const std::string& stem) {
    return [folder, stem, n = std::uint64_t{0}]() mutable -> std::optional<fs::path> {
        ++n;
        return folder / (n == 1 ? fmt::format("{}.dng", stem) : fmt::format("{}-{}.dng", stem, n));
    };
}

std::expected<std::string, base::ErrorCause> write_dng_with(const fs::path& raw, const std::string& packet) {
    return write_dng_with(raw, packet, lossless_dng);
}

// Reads and decodes the raw, encodes it, decodes the result again and compares, and only then
// writes. Every failure up to the comparison therefore happens before there is a new file on disk.
std::expected<std::string, base::ErrorCause> write_dng_with(const fs::path& raw, const std::string& packet,
                                                            const DngEncoder& encode, files::LookMemo* looks) {
    const std::string shown = shown_path(raw);
    std::vector<std::uint8_t> dng;
    {
        // Declared outside the inner block because the decoded image must outlive the file's
        // bytes: both the encoder and the comparison need it.
        std::optional<raw::RawImage> source;
        {
            auto bytes = files::read_file(raw.native());
            if (!bytes) return std::unexpected(std::move(bytes.error()));
            auto decoded = raw::decode(*bytes);
            if (!decoded) return std::unexpected(prefixed(shown, base::ErrorCause::of(decoded.error())));
            source = std::move(*decoded);
            const auto recall = looks ? files::recall_for(raw.native(), *looks) : std::nullopt;
            // Needs the file's bytes as well as the decoded image, so it has to run before the
            // block ends. Without a look memo it is given a null recall.
            camera_preview::with_starting_colour(*source, *bytes, recall ? &*recall : nullptr);
        }  // the file's bytes go before the DNG is made
        auto written = encode(*source, packet);
        if (!written) return std::unexpected(std::move(written.error()));
        dng = std::move(*written);
        // The proof is made on the very bytes that are written afterwards, not on a file read
        // back.
        auto again = raw::decode(dng);
        // A DNG of ours that fails its own proof is this program's fault, not the raw's.
        if (!again)
            return failure(base::ErrorKind::Internal,
                           fmt::format("{}: the DNG written for it doesn't decode ({}); the raw is kept", shown,
                                       again.error().message()));
        if (!same_raw_samples(*source, *again))
            return failure(base::ErrorKind::Internal,
                           fmt::format("{}: the DNG written for it doesn't hold the same raw data; the raw is kept", shown));
    }  // both decoded images go before the file is written

    std::string stem = raw.has_stem() ? base::to_valid_utf8(raw.stem().native()) : std::string();
    // A raw whose path gives no usable stem still gets a name: photo.dng, then photo-2.dng.
    if (stem.empty()) stem = "photo";
    const std::string_view bytes(reinterpret_cast<const char*>(dng.data()), dng.size());
    auto placed = fsx::write_new_unique(dng_names(raw.parent_path(), stem), bytes);
    if (!placed)
        return std::unexpected(base::ErrorCause{
            placed.error().kind(),
            fmt::format("{}: could not write its DNG ({}); the raw is kept", shown, placed.error().message())});
    return shown_path(*placed);
}

Outcome convert(Session& s, const Json& params) { return convert_with(s, params, lossless_dng); }

// A photo that is refused or fails is listed in `skipped` with its reason and the others go on.
// The relinks are gathered and committed as one batch at the end, so the catalog isn't changed
// while the loop walks it.
Outcome convert_with(Session& s, const Json& params, const DngEncoder& encode) {
    auto targets = s.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    const auto& lib = s.library.catalog;
    std::vector<ops::Op> relinks;
    Json converted = Json::array();
    Json skipped = Json::array();
    std::size_t count = 0;
    for (const auto id : *targets) {
        const auto* photo = lib.find_photo(id);
        // An id the catalog doesn't know appears in neither list of the answer.
        if (!photo) continue;
        if (auto refused = dng_refusal(*photo)) {
            skipped.push_back(Json::array({id.value, std::move(*refused)}));
            continue;
        }
        // `dng_refusal` has already ruled out sources that aren't files, so `as_file` has a value
        // here. The path is copied because the answer needs it after the photo has been relinked.
        const std::string original = photo->source.as_file()->path;
        const std::string packet = sidecar::sidecar_packet_with(*photo, lib, false);
        auto written = write_dng_with(original, packet, encode, s.library.sources.looks.get());
        if (!written) {
            skipped.push_back(Json::array({id.value, std::move(written.error().message)}));
            continue;
        }
        const fs::path new_path(*written);
        const std::string file_name = new_path.has_filename() ? base::to_valid_utf8(new_path.filename().native()) : "";
        // Virtual copies are refused as targets of their own, so they follow their original here
        // and end up on the same DNG.
        for (const auto& [copy_id, copy] : lib.photos())
            if (copy->copy_of == id) relinks.push_back(relink_to(copy_id, *written, file_name));
        relinks.push_back(relink_to(id, *written, file_name));
        converted.push_back(Json{{"id", id.value}, {"original", original}, {"path", *written}});
        // Counts converted photos, not relinks: one photo with two copies makes three relinks but
        // is labelled "Convert 1 Photo to DNG".
        ++count;
    }
    // When every photo was skipped nothing is committed, and the answer still carries the reasons.
    if (!relinks.empty()) {
        const std::string label = fmt::format("Convert {} Photo{} to DNG", count, count == 1 ? "" : "s");
        if (auto done = s.commit(label, ops::Op(ops::Batch{std::move(relinks)})); !done)
            return std::unexpected(bad(CONVERT_ID, std::string(done.error().message())));
    }
    return Json{{"converted", std::move(converted)}, {"skipped", std::move(skipped)}};
}

}  // namespace zorva::engine::cmd::convert
