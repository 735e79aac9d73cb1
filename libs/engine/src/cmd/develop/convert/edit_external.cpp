// Edit copies for another program: each photo rendered with its edits into a 16-bit (or
// 8-bit) TIFF or PSD beside its file (or in the folder given), added to the library and
// stacked on the photo. The paths are answered; opening them in the other program is the
// caller's business. A copy that fails on its way is removed again.
//
// Copies are written only through the export's placer with its unique names and its
// protection of originals, and every file is placed without replacing anything: a name that
// something took after the placer looked goes to the next free name.

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/cmd/develop/convert.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/export/prepare.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/write_checks.h"

namespace zorva::engine::cmd::convert {
namespace {

using Json = nlohmann::json;
namespace model = catalog::model;

constexpr std::string_view EDIT_ID = "photo.editExternal";
constexpr std::size_t MOST_AT_ONCE = 50;

struct CopyFormat {
    export_::ExportFormat format = export_::ExportFormat::Tiff;
    std::string_view extension = "tif";
};

std::expected<CopyFormat, EngineError> copy_format(const Json& params) {
    const auto text = str_param(params, "format");
    if (!text || *text == "tiff" || *text == "tif") return CopyFormat{};
    if (*text == "psd") return CopyFormat{export_::ExportFormat::Psd, "psd"};
    return std::unexpected(bad(EDIT_ID, fmt::format("format {}: use tiff or psd", *text)));
}

std::expected<std::uint8_t, EngineError> copy_depth(const Json& params) {
    const Json* value = param(params, "bitDepth");
    const auto depth = value ? whole_number(*value) : std::nullopt;
    if (!depth) return 16;
    if (*depth == 8 || *depth == 16) return static_cast<std::uint8_t>(*depth);
    return std::unexpected(bad(EDIT_ID, fmt::format("bitDepth {}: use 8 or 16", *depth)));
}

export_::OutputSpace copy_space(const Json& params) {
    using export_::OutputSpace;
    const auto text = str_param(params, "colorSpace");
    if (!text) return OutputSpace::AdobeRgb;
    if (*text == "srgb") return OutputSpace::Srgb;
    if (*text == "displayP3") return OutputSpace::DisplayP3;
    if (*text == "prophoto" || *text == "proPhoto") return OutputSpace::ProPhoto;
    return OutputSpace::AdobeRgb;
}

// The export defaults with the copy's format, space and depth, named "{name}-Edit", full size,
// into the folder given to the batch, a taken name giving a numbered one.
export_::ExportOptions copy_options(const CopyFormat& format, export_::OutputSpace space, std::uint8_t depth) {
    export_::ExportOptions o;
    o.format = format.format;
    o.color_space = space;
    o.bit_depth = depth;
    o.naming = "{name}-Edit";
    o.quality = 90;
    o.ppi = 240;
    o.resize.reset();
    o.limit_kb.reset();
    o.sharpen = export_::SharpenFor::None;
    o.tiff_compression = export_::TiffCompression::Deflate;
    o.metadata = export_::MetadataPolicy::All;
    o.conflict = export_::Conflict::Unique;
    o.destination_mode = export_::DestinationMode::SpecificFolder;
    o.subfolder.clear();
    o.watermark.reset();
    o.start_number = 1;
    return o;
}

// The photos in the order asked, a photo named twice kept twice (the session's own reading
// keeps each once); repeats side by side made one.
std::expected<std::vector<PhotoId>, EngineError> edit_targets(const Session& s, const Json& params) {
    auto targets = s.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    std::vector<PhotoId> ids = std::move(*targets);
    if (const Json* listed = param(params, "ids"); listed && listed->is_array()) {
        ids.clear();
        for (const Json& v : *listed) {
            if (!ids.empty() && ids.back().value == *whole_number(v)) continue;
            ids.push_back(PhotoId{*whole_number(v)});
        }
    } else {
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    }
    if (ids.empty()) return std::unexpected(bad(EDIT_ID, "no active photo"));
    return ids;
}

// The folder given, for every photo, when it may take output files; else beside the photo's
// file. A generated demo photo has no folder of its own.
std::expected<std::string, EngineError> copy_folder(const Session& s, const model::Photo& photo, const Json& params) {
    if (const auto dir = str_param(params, "dir"); dir && !base::trim_white(*dir).empty()) {
        if (auto refused = WriteChecks{s}.check_write_folder(*dir)) return std::unexpected(bad(EDIT_ID, std::move(*refused)));
        return std::string(*dir);
    }
    if (const auto* file = photo.source.as_file())
        return base::to_valid_utf8(std::filesystem::path(file->path).parent_path().native());
    return std::unexpected(bad(EDIT_ID, "a generated demo photo has no folder: give `dir`"));
}

// What a failed copy wrote goes again: a copy the library doesn't hold is only in the way.
void remove_written(const std::vector<std::string>& written) {
    for (const auto& path : written) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
}

// Renders and writes one photo's copy; answers its path. Every file written is in
// `written`, also when the run fails.
std::expected<std::string, EngineError> write_copy(Session& s, PhotoId id, const std::string& folder,
                                                   const export_::ExportOptions& options, std::string_view extension,
                                                   const EditWriter& write, std::vector<std::string>& written) {
    const export_::OutputWriter writer = [&](const std::string& path, std::string_view bytes,
                                             bool) -> std::expected<export_::Written, base::ErrorCause> {
        // Never with leave to replace: the placer's test and this write are not one step.
        auto done = write(path, bytes);
        if (done && *done == export_::Written::Yes) written.push_back(path);
        return done;
    };
    const PhotoId one[] = {id};
    auto run = export_::export_batch(s, one, options, export_::Destination{folder, std::nullopt}, writer,
                                     export_::path_exists);
    if (!run) return std::unexpected(bad(EDIT_ID, std::move(run.error())));
    const std::string suffix = fmt::format(".{}", extension);
    const auto copy = std::ranges::find_if(written, [&](const std::string& p) { return p.ends_with(suffix); });
    if (copy == written.end()) return std::unexpected(bad(EDIT_ID, "nothing was written"));
    return *copy;
}

std::expected<PhotoId, EngineError> import_copy(Session& s, const std::string& path) {
    auto imported = s.execute("library.import", Json{{"paths", Json::array({path})}});
    if (!imported) return std::unexpected(std::move(imported.error()));
    const Json* ids = param(*imported, "imported");
    const auto id = ids && ids->is_array() && !ids->empty() ? whole_number(ids->front()) : std::nullopt;
    if (!id) return std::unexpected(bad(EDIT_ID, "the edit copy could not be added"));
    return PhotoId{*id};
}

}  // namespace

std::expected<export_::Written, base::ErrorCause> write_copy_file(const std::string& path, std::string_view bytes) {
    return export_::write_file_new(path, bytes, true);
}

Outcome edit_external(Session& s, const Json& params) { return edit_external_with(s, params, write_copy_file); }

Outcome edit_external_with(Session& s, const Json& params, const EditWriter& write) {
    auto ids = edit_targets(s, params);
    if (!ids) return std::unexpected(std::move(ids.error()));
    if (ids->size() > MOST_AT_ONCE)
        return std::unexpected(
            bad(EDIT_ID, fmt::format("{} photos selected: edit at most {} at a time", ids->size(), MOST_AT_ONCE)));
    auto format = copy_format(params);
    if (!format) return std::unexpected(std::move(format.error()));
    auto depth = copy_depth(params);
    if (!depth) return std::unexpected(std::move(depth.error()));
    const export_::ExportOptions options = copy_options(*format, copy_space(params), *depth);

    Json copies = Json::array();
    for (const PhotoId id : *ids) {
        const auto* photo = s.library.catalog.find_photo(id);
        if (!photo) return std::unexpected(bad(EDIT_ID, fmt::format("no photo {}", id.value)));
        auto folder = copy_folder(s, *photo, params);
        if (!folder) return std::unexpected(std::move(folder.error()));
        std::vector<std::string> written;
        auto path = write_copy(s, id, *folder, options, format->extension, write, written);
        if (!path) {
            remove_written(written);
            return std::unexpected(std::move(path.error()));
        }
        auto copy = import_copy(s, *path);
        if (!copy) {
            remove_written(written);
            return std::unexpected(std::move(copy.error()));
        }
        // A stack that cannot be made leaves the copy beside its photo, still usable.
        (void)s.execute("stack.group", Json{{"ids", {copy->value, id.value}}, {"top", copy->value}, {"collapsed", false}});
        copies.push_back(Json{{"path", *path}, {"id", copy->value}, {"original", id.value}});
    }

    const std::vector<Json> entries(copies.begin(), copies.end());
    s.library.view.selection = edit_copy_ids(entries);
    s.library.view.active = s.library.view.selection.front();
    const Json& first = copies.front();
    return Json{{"path", first["path"]}, {"id", first["id"]}, {"original", first["original"]}, {"copies", copies}};
}

}  // namespace zorva::engine::cmd::convert
