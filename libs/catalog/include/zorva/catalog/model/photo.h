#pragma once
// The catalog's record of one photo or video: which picture it is, where its pixels come
// from, what the file and the camera say about it, what the user did with it, and a few
// states the library keeps about it. The catalog shares records between threads and
// never changes a shared one: a change copies the record (sharing its documents).
//
// JSON: 32 keys in field order. Eight are required ("id", "source", "file_name",
// "format", "width", "height", "imported", "develop"); "history_cursor", "local" (when
// true), "content_hash", "embedded_lens", "copy_of", "copy_name", "import_look",
// "analysis", "preview_only", "preview_checked" (when not empty) and "local_baseline" are
// written only when set. The positional form holds the first 15 to 32 values.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zorva/catalog/model/analysis.h"
#include "zorva/catalog/model/camera_data.h"
#include "zorva/catalog/model/compact_text.h"
#include "zorva/catalog/model/finite.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/catalog/model/labels.h"
#include "zorva/catalog/model/meta.h"
#include "zorva/catalog/model/pooled_text_json.h"
#include "zorva/catalog/model/rare.h"
#include "zorva/catalog/model/record_json.h"
#include "zorva/catalog/model/shared.h"
#include "zorva/catalog/model/shared_settings.h"
#include "zorva/catalog/model/source.h"
#include "zorva/catalog/model/version.h"
#include "zorva/develop/settings/embedded_lens.h"
#include "zorva/json/describe.h"

namespace zorva::catalog::model {

using develop::settings::EmbeddedLens;

// Width and height as shown: after the develop orientation and crop.
struct ShownSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const ShownSize&, const ShownSize&) = default;
};

struct Photo {
    // What filters and the sort read of every photo comes first, so that a walk over many
    // records touches few cache lines of each.
    PhotoId id;
    std::uint8_t rating = 0;  // 0: no rating
    Flag flag = Flag::None;
    std::optional<ColorLabel> label;
    MediaKind kind = MediaKind::Image;
    bool deleted = false;  // in Recently Deleted
    bool local = false;    // known only from a browsed folder
    std::uint32_t width = 0;  // as decoded, before orientation and crop
    std::uint32_t height = 0;
    std::uint64_t file_size = 0;  // 0: not measured
    std::string file_name;  // the last component of the file's path
    std::optional<std::string> captured;  // the metadata's date-time text
    std::string imported;  // UTC, 19 characters
    std::optional<std::string> edited;  // UTC time of the latest develop edit
    std::optional<PhotoId> copy_of;  // set on a virtual copy
    CompactText format;  // "CR3", "JPG": the extension in upper case at import, shared by most photos
    Meta meta;
    Source source;
    SharedSettings develop;
    std::vector<Version> versions;  // oldest first
    std::vector<HistoryStep> history;  // oldest first
    // Fields most photos leave unset are held out of line (see Rare).
    Rare<std::uint64_t> history_cursor;  // none: the newest step
    Rare<Finite<double>> duration;  // a video's running time
    std::optional<FinitePair> as_shot_wb;  // temperature in kelvin, tint
    std::optional<std::string> content_hash;  // 32 lower-case hex digits
    Rare<std::string> copy_name;
    Rare<SharedSettings> import_look;
    Rare<Analysis> analysis;
    Rare<std::string> preview_only;  // why only the embedded preview can be shown
    CompactText preview_checked;  // the program version that decided preview_only
    Rare<std::uint64_t> local_baseline;  // fingerprint when first recorded
    std::optional<Shared<EmbeddedLens>> embedded_lens;

    // Copies, moves and the destructor are defaulted in photo.cpp: inline, every unit that
    // keeps or hands on a record would compile them for its metadata, source and settings.
    Photo() = default;
    Photo(const Photo&);
    Photo(Photo&&) noexcept;
    Photo& operator=(const Photo&);
    Photo& operator=(Photo&&) noexcept;
    ~Photo();

    // A new record: the given facts, everything else empty (an image with the default
    // metadata and a new default document).
    static Photo create(PhotoId id, Source source, std::string file_name, std::string format, std::uint32_t width,
                        std::uint32_t height, std::string imported);

    // ---- starting settings (photo_defaults.cpp) ----
    // What a photo without an import look starts from, chosen from its camera.
    DevelopSettings camera_defaults(const CameraWbData& cameras = no_camera_data()) const;
    // The import look with the photo's process version, else camera_defaults.
    DevelopSettings import_defaults(const CameraWbData& cameras = no_camera_data()) const;
    // An as-shot white balance counts as unedited whatever values it holds.
    bool is_edited(const CameraWbData& cameras = no_camera_data()) const;
    // A raw that can be developed, in one of the formats with a fitted camera look.
    bool fitted_look() const;
    // fitted_look, for a camera without white-balance data: its white balance is shown
    // relative to the camera.
    bool relative_wb(const CameraWbData& cameras = no_camera_data()) const;

    // ---- derived values (photo_derived.cpp) ----
    ShownSize shown_size() const;
    // The step the photo stands at; a cursor past the end is the last step.
    std::optional<std::size_t> history_index() const;
    // Distinct keywords after trimming and lower-casing; blank ones not counted.
    std::size_t keyword_count() const;
    // Trimmed names of named face regions, in region order, repeats (ignoring case) dropped.
    std::vector<std::string_view> people() const;
    // The text after the last "."; empty without one, or when the dot starts the name.
    std::string_view extension() const;

    // ---- fingerprint and browsed photos (photo_fingerprint.cpp) ----
    // FNV-1a of the compact JSON text, written without "local_baseline".
    std::uint64_t fingerprint() const;
    // Stores and returns the fingerprint.
    std::uint64_t set_local_baseline();
    // Whether a browsed photo is still as first seen, so that it may be forgotten.
    bool untouched_local(const CameraWbData& cameras = no_camera_data()) const;
    // Sets the reason and stamps it with the program version (empty without a reason).
    void set_preview_only(std::optional<std::string> reason);

    friend bool operator==(const Photo&, const Photo&) = default;
};

// relative_wb for callers without a record: the format is listed and the camera has no
// white-balance data.
bool relative_wb_camera(std::string_view format, std::string_view camera,
                        const CameraWbData& cameras = no_camera_data());

// The program's version text ("0.9.1").
std::string_view version_stamp();
// The version stamp with a reason, the empty text without.
std::string preview_stamp(const std::optional<std::string>& reason);

// Seconds from a shutter text: "1/250", "1/4 s", "2\"", "0.5". None unless the value is
// finite and above 0.
std::optional<double> parse_shutter_seconds(std::string_view text);

constexpr auto json_record(std::type_identity<Photo>) {
    using P = Photo;
    using json::field;
    return json::record(
        "Photo", field("id", &P::id).required(), field("source", &P::source).required(),
        field("file_name", &P::file_name).required(), field("kind", &P::kind),
        field("format", &P::format).required().via<detail::PooledText>(), field("width", &P::width).required(),
        field("height", &P::height).required(), field("file_size", &P::file_size), field("captured", &P::captured),
        field("imported", &P::imported).required(), field("meta", &P::meta), field("rating", &P::rating),
        field("flag", &P::flag), field("label", &P::label), field("develop", &P::develop).required(),
        field("edited", &P::edited), field("versions", &P::versions), field("history", &P::history),
        field("history_cursor", &P::history_cursor).omit_if_none(), field("deleted", &P::deleted),
        field("local", &P::local).omit_when(detail::IsFalse{}), field("duration", &P::duration),
        field("as_shot_wb", &P::as_shot_wb), field("content_hash", &P::content_hash).omit_if_none(),
        field("embedded_lens", &P::embedded_lens).omit_if_none(), field("copy_of", &P::copy_of).omit_if_none(),
        field("copy_name", &P::copy_name).omit_if_none(), field("import_look", &P::import_look).omit_if_none(),
        field("analysis", &P::analysis).omit_if_none(), field("preview_only", &P::preview_only).omit_if_none(),
        field("preview_checked", &P::preview_checked).omit_when(detail::IsEmpty{}),
        field("local_baseline", &P::local_baseline).omit_if_none())
        .positional_minimum(15);  // the positional form must reach "develop", the last required value
}

}  // namespace zorva::catalog::model

