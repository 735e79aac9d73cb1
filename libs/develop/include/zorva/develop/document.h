#pragma once
// The develop document: the whole non-destructive edit of one photo, as one value of 28
// members. Its JSON form has their keys in a fixed order, and its compact text is
// fingerprinted into every render and cache key, so the description at the end of this
// file must keep that order.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/develop/mask.h"
#include "zorva/develop/settings/sections.h"
#include "zorva/geom/orientation.h"
#include "zorva/json/describe.h"

namespace zorva::develop::controls {
enum class Section : std::uint8_t;
}

namespace zorva::develop::settings {

// A plain-English failure of a document operation that is not a reading error.
class Error {
public:
    Error(std::string message) : message_(std::move(message)) {}  // NOLINT: a text is an error
    // An operation the document refuses (a limit reached, settings that do not apply).
    base::ErrorKind kind() const noexcept { return base::ErrorKind::Invalid; }
    const std::string& message() const noexcept { return message_; }
    friend bool operator==(const Error&, const Error&) = default;

private:
    std::string message_;
};

static_assert(base::LibraryError<Error>);

// The two processing generations that render cache keys tell apart.
enum class Process : std::uint8_t { First, Current };

struct ProcessVersion {
    static constexpr std::uint32_t FIRST = 1;
    static constexpr std::uint32_t CURRENT = 2;

    std::uint32_t number = CURRENT;

    // Current above 1; 0 counts as the first processing.
    constexpr Process process() const { return number > FIRST ? Process::Current : Process::First; }

    friend bool operator==(const ProcessVersion&, const ProcessVersion&) = default;
};

struct DevelopSettings;
using SettingsHandle = std::shared_ptr<const DevelopSettings>;

// The sections most documents leave at their defaults. A document holds them out of line,
// and the documents records hold share one copy while they are all at their defaults
// (see DevelopSettings::share).
struct RareSections {
    Hdr hdr;
    Mixer mixer;
    std::vector<PointColor> point_colors;
    BwMix bw_mix;
    ColorGrading grading;
    Vignette vignette;
    Grain grain;
    Optics optics;
    Geometry geometry;
    std::vector<RedEye> red_eye;
    LensBlur lens_blur;
    Enhance enhance;
    Calibration calibration;
    std::vector<std::string> disabled_sections;

    // Out of line, as the document's own.
    friend bool operator==(const RareSections&, const RareSections&);
};

struct DevelopSettings;

// Equal and written as the same text: unlike ==, -0 differs from 0. What may stand in for
// a document or its rare sections (a shared copy) must be identical to it.
bool identical(const RareSections& a, const RareSections& b);
bool identical(const DevelopSettings& a, const DevelopSettings& b);

// The sections a document holds in place.
struct InlineSections {
    std::uint32_t version = 1;
    ProcessVersion process;
    Treatment treatment = Treatment::Color;
    geom::Orientation orientation = geom::Orientation::Normal;
    Profile profile;
    WhiteBalance wb;
    Light light;
    ToneCurve curve;
    ColorAdj color;
    Effects effects;
    Detail detail;
    Crop crop;
    std::vector<Mask> masks;
    std::vector<Spot> spots;

    friend bool operator==(const InlineSections&, const InlineSections&);
};

// Default construction gives the neutral default document. Nothing here enforces ranges;
// sanitize() repairs a document into them.
//
// The rare sections are reached through accessors named as the sections: the const ones
// read the block the document holds, the others first copy it when it is not this
// document's alone. So copies share a block until one of them writes, and the block every
// document at its defaults holds (see share()) is never written.
struct DevelopSettings : InlineSections {
private:
    std::shared_ptr<RareSections> rare_;  // never null

    // The block, this document's alone: copied first while another document holds it too.
    RareSections& own();

public:
    const Hdr& hdr() const { return rare_->hdr; }
    Hdr& hdr() { return own().hdr; }
    const Mixer& mixer() const { return rare_->mixer; }
    Mixer& mixer() { return own().mixer; }
    const std::vector<PointColor>& point_colors() const { return rare_->point_colors; }
    std::vector<PointColor>& point_colors() { return own().point_colors; }
    const BwMix& bw_mix() const { return rare_->bw_mix; }
    BwMix& bw_mix() { return own().bw_mix; }
    const ColorGrading& grading() const { return rare_->grading; }
    ColorGrading& grading() { return own().grading; }
    const Vignette& vignette() const { return rare_->vignette; }
    Vignette& vignette() { return own().vignette; }
    const Grain& grain() const { return rare_->grain; }
    Grain& grain() { return own().grain; }
    const Optics& optics() const { return rare_->optics; }
    Optics& optics() { return own().optics; }
    const Geometry& geometry() const { return rare_->geometry; }
    Geometry& geometry() { return own().geometry; }
    const std::vector<RedEye>& red_eye() const { return rare_->red_eye; }
    std::vector<RedEye>& red_eye() { return own().red_eye; }
    const LensBlur& lens_blur() const { return rare_->lens_blur; }
    LensBlur& lens_blur() { return own().lens_blur; }
    const Enhance& enhance() const { return rare_->enhance; }
    Enhance& enhance() { return own().enhance; }
    const Calibration& calibration() const { return rare_->calibration; }
    Calibration& calibration() { return own().calibration; }
    const std::vector<std::string>& disabled_sections() const { return rare_->disabled_sections; }
    std::vector<std::string>& disabled_sections() { return own().disabled_sections; }

    // Out of line in document.cpp: inline, every unit that passes a document by value would
    // compile them for every section, mask and shape. Neither a copy nor a move allocates:
    // a copy shares the block, a move takes it over and leaves the document moved from on
    // the default block.
    DevelopSettings();
    DevelopSettings(const DevelopSettings&);
    DevelopSettings(DevelopSettings&&) noexcept;
    DevelopSettings& operator=(const DevelopSettings&);
    DevelopSettings& operator=(DevelopSettings&&) noexcept;
    ~DevelopSettings();

    // The document as records hold it: with its rare sections all at their defaults, it
    // holds the one block every such document shares.
    static SettingsHandle share(DevelopSettings doc);
    // Whether this document's rare sections are that shared block.
    bool shares_rare_sections() const;

    static DevelopSettings defaults();
    // The starting document of a raw photo: its as-shot temperature and tint (stored as
    // given), with raw sharpening and colour noise reduction.
    static DevelopSettings for_raw(double temp, double tint);
    // What a reader starts from: the default document, but at the first processing, which
    // is what a document written without "process" was made with.
    static DevelopSettings json_default();

    // ---- JSON (document_json.cpp) ----
    // The JSON value form (keys sorted); null should the value writer fail.
    nlohmann::json to_json() const;
    // Reads a document from a JSON value and repairs it; a reading error repairs nothing.
    static json::Result<DevelopSettings> from_json(const nlohmann::json& value);

    // ---- repair (sanitize.cpp) ----
    void sanitize();

    // ---- queries and section switches (queries.cpp) ----
    // Untouched apart from white balance and processing generation.
    bool is_unedited() const;
    // One more than the largest mask id, 1 without masks; refused when the largest id is
    // the last one a 32-bit id can hold, so that an id in use is never handed out again.
    std::expected<std::uint32_t, Error> next_mask_id() const;
    // Machine-learning denoise strength 0..1; 0 is none.
    float denoise_amount() const;
    bool section_enabled(std::string_view name) const;
    void set_section_enabled(std::string_view name, bool enabled);
    void reset_section(controls::Section section);

    // ---- derived documents (derived.cpp): the same handle, or a changed copy ----
    // Switched-off "light", "color" and "detail" sections neutralised.
    static SettingsHandle effective(const SettingsHandle& doc);
    // The SDR rendition of an HDR edit: HDR off, its SDR adjustments folded in.
    static SettingsHandle sdr_rendition(const SettingsHandle& doc);

    // ---- merge and fingerprint (merge.cpp) ----
    // A partial document merged in, read back, repaired and brought into control ranges.
    json::Result<DevelopSettings> merged(const nlohmann::json& partial) const;
    // FNV-1a of the compact text.
    std::uint64_t hash64() const;

    // Defaulted in document.cpp: inline, every unit that sees it would compile the
    // comparison of every section, mask and shape.
    friend bool operator==(const DevelopSettings&, const DevelopSettings&);
};

// The JSON form: keys in this order; "process" left out at 1 and "hdr" while it is the
// HDR default. A missing member reads from json_default(); "process" reads leniently.
constexpr auto json_record(std::type_identity<DevelopSettings>) {
    using D = DevelopSettings;
    using json::field;
    using json::field_reached;
    return json::record(
        "DevelopSettings", field("version", &D::version),
        field("process", &D::process).omit_when([](const ProcessVersion& p) { return p.number == ProcessVersion::FIRST; }),
        field("profile", &D::profile), field("treatment", &D::treatment), field("wb", &D::wb),
        field("light", &D::light),
        field_reached<D>("hdr", [](auto& d) -> auto& { return d.hdr(); }).omit_when([](const Hdr& h) {
            return h.is_default();
        }),
        field("curve", &D::curve), field("color", &D::color),
        field_reached<D>("mixer", [](auto& d) -> auto& { return d.mixer(); }),
        field_reached<D>("point_colors", [](auto& d) -> auto& { return d.point_colors(); }),
        field_reached<D>("bw_mix", [](auto& d) -> auto& { return d.bw_mix(); }),
        field_reached<D>("grading", [](auto& d) -> auto& { return d.grading(); }), field("effects", &D::effects),
        field_reached<D>("vignette", [](auto& d) -> auto& { return d.vignette(); }),
        field_reached<D>("grain", [](auto& d) -> auto& { return d.grain(); }), field("detail", &D::detail),
        field_reached<D>("optics", [](auto& d) -> auto& { return d.optics(); }),
        field_reached<D>("geometry", [](auto& d) -> auto& { return d.geometry(); }), field("crop", &D::crop),
        field("orientation", &D::orientation), field("masks", &D::masks), field("spots", &D::spots),
        field_reached<D>("red_eye", [](auto& d) -> auto& { return d.red_eye(); }),
        field_reached<D>("lens_blur", [](auto& d) -> auto& { return d.lens_blur(); }),
        field_reached<D>("enhance", [](auto& d) -> auto& { return d.enhance(); }),
        field_reached<D>("calibration", [](auto& d) -> auto& { return d.calibration(); }),
        field_reached<D>("disabled_sections", [](auto& d) -> auto& { return d.disabled_sections(); }));
}

}  // namespace zorva::develop::settings

// Written as the plain number; read leniently: anything that is not a whole number in
// 0..4294967295 reads as 1, and reading it never fails on a well-formed value.
template <>
struct zorva::json::Codec<zorva::develop::settings::ProcessVersion> {
    using ProcessVersion = zorva::develop::settings::ProcessVersion;
    static void write(Writer& w, const ProcessVersion& v);
    static Result<void> read(Source& s, ProcessVersion& out);
};
