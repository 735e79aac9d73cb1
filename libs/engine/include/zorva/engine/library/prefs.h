#pragma once
// "prefs.json": the library's own preferences and the user's named collections, kept in the
// library folder so that they travel with the library. Read once when the library opens;
// from then on the session holds the truth and every change rewrites the whole file.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/engine/export/export.h"
#include "zorva/engine/library/prefs_records.h"
#include "zorva/engine/print/print.h"
#include "zorva/engine/slideshow/slideshow.h"
#include "zorva/engine/versioned.h"
#include "zorva/engine/library/xmp_prefs.h"
#include "zorva/json/boxed.h"
#include "zorva/json/describe.h"

namespace zorva::engine {
class Session;
}

namespace zorva::engine::library {

inline constexpr std::string_view PREFS_FILE = "prefs.json";
inline constexpr std::uint32_t DEFAULT_FORGET_LOCAL_DAYS = 30;
inline constexpr std::uint64_t DEFAULT_THUMB_CACHE_BYTES = std::uint64_t{2048} << 20;

// The values the file and the open library hold in the same form, declared once for both.
struct SharedPrefs {
    std::optional<json::Boxed> last_export;
    std::map<std::string, json::Boxed> last_merge;  // merge command → its dialog's options
    std::vector<export_::ExportPreset> export_presets;  // the user's, in stored order
    std::vector<PrintTemplate> print_templates;
    std::vector<MetadataPreset> metadata_presets;
    std::vector<FilterPreset> filter_presets;
    std::vector<CurvePreset> curve_presets;
    // Counted, so that the menus drawn from it every frame rebuild only after a change.
    Versioned<std::vector<MaskEffect>> mask_effects;
    std::map<std::string, std::string> mask_tool_effects;  // mask tool → effect name
    std::vector<LabelSet> label_sets;
    std::vector<LutProfile> lut_profiles;
    std::vector<KeywordSet> keyword_sets;
    std::optional<std::string> keyword_set;
    std::vector<std::string> recent_keywords;
    import::ImportDefaults import_defaults;
    std::uint32_t cache_mb = 0;  // thumbnail cache size; 0: the default size
    SlideSettings slide_layout;
    ::zorva::slideshow::overlay::OverlaySettings slide_overlays;
    ::zorva::slideshow::title::TitleSettings slide_titles;

    friend bool operator==(const SharedPrefs&, const SharedPrefs&) = default;
};

struct PrefsFile : SharedPrefs {
    XmpPrefs xmp;
    std::optional<std::string> smart_previews_dir;
    std::optional<std::uint32_t> forget_local_days;  // none: 30
    ::zorva::slideshow::playback::PlaybackSettings slideshow;
    bool hold_view = false;
    // The older name of "lastExport": read, never written.
    std::optional<json::Boxed> last_export_older;

    friend bool operator==(const PrefsFile&, const PrefsFile&) = default;
};

struct Never {
    template <class M>
    constexpr bool operator()(const M&) const {
        return true;
    }
};

constexpr auto json_record(std::type_identity<PrefsFile>) {
    using json::field;
    using P = PrefsFile;
    return json::record(
        "PrefsFile", field("xmp", &P::xmp), field("lastExport", &P::last_export), field("lastMerge", &P::last_merge),
        field("exportPresets", &P::export_presets), field("printTemplates", &P::print_templates),
        field("metadataPresets", &P::metadata_presets), field("filterPresets", &P::filter_presets),
        field("curvePresets", &P::curve_presets), field("maskEffects", &P::mask_effects),
        field("maskToolEffects", &P::mask_tool_effects), field("labelSets", &P::label_sets),
        field("lutProfiles", &P::lut_profiles), field("keywordSets", &P::keyword_sets),
        field("keywordSet", &P::keyword_set), field("recentKeywords", &P::recent_keywords),
        field("import", &P::import_defaults), field("cacheMb", &P::cache_mb),
        field("smartPreviewsDir", &P::smart_previews_dir), field("forgetLocalDays", &P::forget_local_days),
        field("slideshow", &P::slideshow), field("slideLayout", &P::slide_layout),
        field("slideOverlays", &P::slide_overlays), field("slideTitles", &P::slide_titles),
        field("holdView", &P::hold_view), field("last_export", &P::last_export_older).omit_when(Never{}));
}

// The file's reader: unknown keys skipped, a repeated key or a value of the wrong type
// refused; "last_export" read as "lastExport".
json::Result<PrefsFile> prefs_from_text(std::string_view bytes);
// The file form: two-space indents, every key, no line feed at the end.
std::string prefs_text(const PrefsFile& prefs);

// The session's current values as the file holds them.
PrefsFile prefs_of(const Session& s);
// Puts a loaded (or default) file's values into the session as the library opens: the
// slideshow timings and records sanitised, the LUT profiles registered, the smart-preview
// folder kept only for a library on disk.
void apply_prefs(Session& s, PrefsFile prefs, bool persistent);

// The thumbnail disk cache's size for a "cacheMb" value.
constexpr std::uint64_t thumb_cache_bytes(std::uint32_t mb) {
    return mb == 0 ? DEFAULT_THUMB_CACHE_BYTES : std::uint64_t{mb} << 20;
}

}  // namespace zorva::engine::library
