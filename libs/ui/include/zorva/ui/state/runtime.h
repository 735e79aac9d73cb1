#pragma once
// The UI state's runtime part: what the frame logic, the commands and the toast keep while
// the program runs. Never stored, never read; kept when "ui.set" replaces the stored part.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/codecs/proof.h"
#include "zorva/json/boxed.h"
#include "zorva/ui/panels/left/sidebar.h"

namespace zorva::ui::state {

inline constexpr std::uint8_t NO_LABEL = 255;

// The one short message shown at a time; a new one replaces it at once.
struct Toast {
    std::string text;
    double until = 0;                 // seconds of the GUI's input clock
    std::uint8_t label = NO_LABEL;    // a colour label's code shows its colour
    friend bool operator==(const Toast&, const Toast&) = default;
};

// The colour-grading wheels the edit panel hides for one photo: shadows, midtones, highlights.
struct HiddenGrading {
    std::uint64_t photo = 0;
    std::array<bool, 3> hidden{};
    friend bool operator==(const HiddenGrading&, const HiddenGrading&) = default;
};

// The ICC profile soft proofing uses instead of a named space.
struct ProofProfile {
    std::string path;
    std::string name;  // its description, else its file's stem
    friend bool operator==(const ProofProfile&, const ProofProfile&) = default;
};

// The loupe's face name field: the text typed, the photo and region index it names, and
// whether it takes the keyboard focus on its next frame.
struct FaceEditor {
    std::string text;
    std::uint64_t photo = 0;
    std::uint64_t index = 0;
    bool focus = false;
    friend bool operator==(const FaceEditor&, const FaceEditor&) = default;
};

// An object selection's detail pass waiting: from when (seconds of the input clock), for
// which mask.
struct PendingRefine {
    double time = 0;
    std::uint32_t mask = 0;
    friend bool operator==(const PendingRefine&, const PendingRefine&) = default;
};

// A mask being renamed in place: the photo it belongs to (mask ids restart on every photo),
// its id and the text typed so far.
struct RenamingMask {
    std::uint64_t photo = 0;
    std::uint32_t mask = 0;
    std::string text;
    friend bool operator==(const RenamingMask&, const RenamingMask&) = default;
};

// The Describe selection waiting for its text: the operation ("new", "add", "subtract",
// "intersect") and the text typed so far.
struct PendingDescribe {
    std::string op;
    std::string text;
    friend bool operator==(const PendingDescribe&, const PendingDescribe&) = default;
};

// A package cell being dragged on the print preview: moved, or resized by its handle.
struct CellDrag {
    enum class Kind : std::uint8_t { None, Move, Resize };
    std::array<double, 4> start{};     // the cell's x, y, width, height (inches) when it began
    std::array<float, 2> origin{};     // where the pointer was pressed, screen points
    std::array<float, 2> offset{};     // the pointer's last position minus the origin
    std::uint32_t cell = 0;
    Kind kind = Kind::None;
    friend bool operator==(const CellDrag&, const CellDrag&) = default;
};

// What the print view keeps between frames; opening the Print dialog starts it afresh.
struct PrintView {
    std::optional<std::pair<double, double>> new_cell_size;  // inches
    std::string template_name;
    std::optional<std::uint32_t> selected_cell;
    CellDrag drag;
    std::uint64_t page = 0;
    friend bool operator==(const PrintView&, const PrintView&) = default;
};

// What the runtime keeps of the open library's photos, people and keywords. Photo ids start
// at 1 in every catalog, so opening another library replaces it whole.
struct LibraryRuntime {
    // Person names the People and Person views remember.
    std::optional<std::string> shown_person, last_person;
    // Where back from the loupe goes while that photo is active: the People view, with that
    // person's page open (none: the view itself); and the photo id.
    std::optional<std::pair<std::optional<std::string>, std::uint64_t>> return_to_person;
    std::optional<HiddenGrading> hidden_grading;
    std::vector<std::uint64_t> external_edits;  // photos opened in another editor
    // The last successful find-missing answer, and the outcome of the search waited for.
    std::optional<zorva::json::Boxed> find_missing_last;
    std::optional<std::expected<zorva::json::Boxed, std::string>> find_missing_outcome;
    std::vector<std::uint64_t> dragged;           // photos being dragged; empty when none
    std::optional<catalog::model::AlbumId> dragged_album;  // an album or folder dragged in the sidebar
    // Rows the library sidebar brings into view on its next frame: an album with its parents,
    // a keyword path with its levels.
    std::optional<catalog::model::AlbumId> reveal_album;
    std::optional<std::string> reveal_keyword;
    // The album (or smart album) the last Create Album or Create Smart Album dialog made.
    std::optional<catalog::model::AlbumId> created_album;
    std::optional<std::string> keyword_painter;  // the keyword a click paints on a photo
    std::optional<catalog::model::PhotoId> reference;  // the Reference view's photo
    // Compare's select and candidate; checked again on every read.
    std::optional<std::pair<catalog::model::PhotoId, catalog::model::PhotoId>> compare;
    std::optional<FaceEditor> face_editor;
    std::optional<PendingRefine> pending_refine;
    std::optional<RenamingMask> renaming_mask;
    // The photo of the component rename the UI state holds; none for one read at start,
    // whose photo is unknown (mask ids restart on every photo).
    std::optional<std::uint64_t> renaming_component_photo;
    friend bool operator==(const LibraryRuntime&, const LibraryRuntime&) = default;
};

struct Runtime {
    std::optional<Toast> toast;
    std::string status;                           // the last command error or face detection summary
    bool quit = false;                            // the quit mark: the window closes
    std::optional<bool> window_fullscreen_request;
    // The loupe's image glides to a new zoom and pan; cleared when it arrives.
    bool animate_zoom = false;
    // The develop control whose slider is being dragged.
    std::optional<std::string> dragged_control;
    // The sidebar section being dragged to another place.
    std::optional<sidebar::SidebarSection> dragged_section;
    // The keyword picked in the right panel's Keyword List.
    std::optional<std::string> keyword_list_selected;
    // The keyword being dragged from the Keyword List.
    std::optional<std::string> dragged_keyword;
    // The Local place last added for a browsed folder that lay outside all others.
    std::optional<std::string> local_extra_root;
    // The frame logic's memory.
    bool unsaved_warning = false;
    bool had_focus = true;
    std::optional<double> last_auto_import, last_sidecar_retry;  // input seconds
    std::size_t sidecars_reported = 0;
    // The library generation the recheck of preview-only raws already ran for.
    std::optional<std::uint64_t> recheck_mark;
    bool search_focus_request = false;  // the filter bar's search field takes the keyboard
    codecs::proof::ProofIntent proof_intent;
    std::optional<ProofProfile> proof_profile;
    PrintView print_view;
    // The SAM 3 model dialog started the model's download; the frame loop reports its end.
    bool sam_download_started = false;
    std::optional<PendingDescribe> mask_describe;
    // The mask overlay's shown flag and mode as they were before the luminance map took over.
    std::optional<std::pair<bool, std::string>> saved_overlay;
    LibraryRuntime library;
    friend bool operator==(const Runtime&, const Runtime&) = default;
};

}  // namespace zorva::ui::state
