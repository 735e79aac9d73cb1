#pragma once
// Where an exported picture goes and under which name: its size, its file name, the folder,
// what happens when the name is taken, the original guard, writing with its sidecars, one
// result entry per photo, and the stop of a batch on a full disk. The placer runs on the
// batch's own thread and places photos one at a time, in batch order.
//
// Nothing is replaced unless the user chose it: only "overwrite" of a path this batch has
// not written, and the exact path of a single-photo export, may replace a file. Every other
// file is placed by steps that fail when something appeared at the path meanwhile, which
// sends the placer back to its rule (the next free name, or "skipped").

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/engine/export/options.h"
#include "zorva/json/boxed.h"

namespace zorva::catalog::model {
struct Photo;
}

namespace zorva::engine::originals {
class OriginalGuard;
}

namespace zorva::engine::export_ {

using catalog::model::PhotoId;

// A side in pixels from a size: rounded, halves away from zero, at least 1 (a NaN too).
std::uint64_t pixel_side(double v);

// The size of a w × h picture under a size rule: each side at least 1, the long side at
// most 65,535, at most 512 MP unless the picture is already larger.
std::pair<std::uint64_t, std::uint64_t> apply(const Resize& resize, double w, double h);

// The photo's developed size (crop, straightening, lens and perspective), then the options'
// size rule.
std::pair<std::uint64_t, std::uint64_t> output_size(const catalog::model::Photo& photo, const ExportOptions& options);

// The output file name of the photo at 1-based `position` of its batch: the naming template
// expanded, made portable, never a reserved device name, never empty.
std::string file_name_for(const ExportOptions& options, const catalog::model::Photo& photo, std::uint64_t position);

// '"', '*', '/', ':', '<', '>', '?', '\', '|' and the control characters U+0000..U+001F and
// U+007F..U+009F each become '_'.
std::string portable_stem(std::string_view text);
// "folder/name" with one '/'; an empty folder gives the name.
std::string join_path(std::string_view folder, std::string_view name);
// The path with the extension of its last component replaced (or added).
std::string sidecar_path(std::string_view path, std::string_view extension);
// The extension of the format's files ("jpg"); empty for "original", which keeps the photo's.
std::string_view format_extension(ExportFormat format);

// Whether an error text says the disk is full: "(os error 28)" (no space), "(os error 122)"
// (quota exceeded) or "no space left on device", in any case.
bool is_disk_full(std::string_view text);

// Writes a file atomically (temporary file beside it, renamed over it), creating missing
// folders first; the error text is "{folder or path}: {system's text}".
std::expected<void, std::string> write_with(const std::string& path, std::string_view bytes, bool sync);
// write_with without the data and folder syncs.
std::expected<void, std::string> write_file(const std::string& path, std::string_view bytes);

enum class Written { Yes, Taken };
// write_file's steps, except that the finished file is put in place only when nothing is at
// the path then (not even a dangling link): Taken otherwise, and nothing is left behind.
std::expected<Written, std::string> write_file_new(const std::string& path, std::string_view bytes);
// The same; with `sync` the temporary file is synced before it is placed and the folder after.
std::expected<Written, std::string> write_file_new(const std::string& path, std::string_view bytes, bool sync);

// What the placer writes with: (path, bytes, may replace). Without leave to replace, a
// writer must answer Taken when anything is at the path, and change nothing there.
using OutputWriter = std::function<std::expected<Written, std::string>(const std::string& path,
                                                                        std::string_view bytes, bool may_replace)>;
// write_file when it may replace, write_file_new otherwise.
OutputWriter file_writer();
// Whether anything is at the path, a dangling link included (never followed).
bool path_exists(const std::string& path);

// Where a batch puts its files: the chosen folder, and an exact path that is used only
// when the batch holds one photo.
struct Destination {
    std::string folder;
    std::optional<std::string> file;
};

// One photo's finished export: its file name, the file, and sidecars (extension, bytes)
// written beside it under its name. The file's bytes are the encoder's own buffer, moved in.
struct Exported {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::vector<std::pair<std::string, std::string>> sidecars;
    std::optional<std::string> gpu_fallback;
    bool without_denoise = false;  // reported, so that no one takes the file for denoised
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// The guard's refusal of the destination before anything is rendered: the exact path of a
// single-photo batch, else the chosen folder with its subfolder. Folders beside the
// originals are checked file by file as they are placed.
std::optional<std::string> destination_refusal(const originals::OriginalGuard& guard, const ExportOptions& options,
                                               const Destination& destination, bool single_photo);

class Placer {
public:
    using Exists = std::function<bool(const std::string& path)>;

    Placer(const ExportOptions& options, Destination destination, OutputWriter writer, Exists exists,
           bool single_photo, bool stop_on_first_failure);

    // Places one photo's result (or records why it has none). Answers the failure, of its
    // kind, when the batch must end now (stop on first failure), else nothing; a result
    // entry holds the failure's text. A photo that fails leaves no file of its own under a
    // name that was free.
    std::optional<base::ErrorCause> place(PhotoId id, std::string_view name,
                                          const std::optional<std::string>& original_folder,
                                          const originals::OriginalGuard& guard,
                                          std::expected<Exported, base::ErrorCause> result);

    // After every placed photo, with the number after it: true, with the "stopped" entry,
    // when the disk filled up.
    bool stopped_full(std::uint64_t remaining);

    // The result entries so far, a JSON array in the order they were made.
    const nlohmann::json& entries() const { return entries_; }
    bool disk_full() const { return disk_full_; }

private:
    struct Failure {
        std::string file;
        base::ErrorCause error;
    };
    enum class Outcome { Written, Taken };

    std::optional<base::ErrorCause> fail(PhotoId id, Failure failure);
    bool claimed(const std::string& path) const;
    bool taken(const std::string& path, const Exported& out) const;
    std::expected<Outcome, Failure> write_all(const std::string& target, const Exported& out, bool may_replace,
                                              const originals::OriginalGuard& guard);

    const ExportOptions& options_;
    Destination destination_;
    OutputWriter writer_;
    Exists exists_;
    bool single_photo_;
    bool stop_on_first_failure_;
    bool disk_full_ = false;
    std::set<std::string> claimed_;  // lower-cased
    json::Boxed entries_;
};

}  // namespace zorva::engine::export_
