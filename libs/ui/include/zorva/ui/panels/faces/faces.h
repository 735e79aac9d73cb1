#pragma once
// Face recognition in the loupe: how far its set-up has come and the one next step, the
// names the engine suggests for a photo's unnamed faces (asked once per photo, catalog change
// and indexing progress), and the small name field that opens on a face box. UI thread only.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/ui/kit/geometry.h"
#include "zorva/ui/panels/models/model_scope.h"
#include "zorva/ui/panels/people/people.h"

namespace zorva::ui::kit {
class Context;
class Ui;
}
namespace zorva::ui::state {
struct FaceEditor;
}

namespace zorva::ui::panels::faces {

// What the face scan last reported, with the pace it was last asked for and whether the window
// had focus then.
struct PumpReading {
    bool active = false;
    std::uint64_t indexed_faces = 0, pending_photos = 0, peak = 0;
    std::string pace = "normal";
    bool focused = true;
};

struct Candidate {
    std::string name;
    float score = 0;
    friend bool operator==(const Candidate&, const Candidate&) = default;
};

// The engine's guesses for one face: candidates best first, and the name it is sure enough of.
struct Hint {
    std::vector<Candidate> candidates;
    std::optional<Candidate> suggestion;
    friend bool operator==(const Hint&, const Hint&) = default;
};

// By the face's index among the photo's regions. Never changed once built.
using Hints = std::map<std::uint64_t, Hint>;
using SharedHints = std::shared_ptr<const Hints>;

// The last hints asked for, with what they were asked under.
struct HintsCache {
    catalog::model::PhotoId photo;
    catalog::ViewStamp stamp;
    std::uint64_t indexed_faces = 0;
    SharedHints hints;
};

// The faces' state the application keeps between frames.
struct FaceState {
    PumpReading reading;
    // Goes up whenever the model list must be read again.
    std::uint64_t generation = 0;
    std::optional<HintsCache> hints;
    people::PeopleState people;
    // The model downloads started here, until they are installed or gone.
    std::vector<std::string> downloads;
    double next_run = 0;
};

// The hints of a "faces.suggest" answer's first photo; malformed entries are passed over.
Hints read_hints(const nlohmann::json& answer);

// The photo's hints: none while the face scan is inactive or when the engine could not answer
// (the old cache is kept then); asked again only when the photo, the catalog or the number of
// indexed faces changed.
SharedHints hints_for(const ViewScope& scope, FaceState& faces, catalog::model::PhotoId photo);

// How far face recognition is set up.
enum class Setup : std::uint8_t {
    Ready = 0,        // scanning, or on with its model installed
    Off = 1,          // the chosen model is installed, recognition is off
    NeedsModel = 2,   // no installed recognition model is chosen
    Unavailable = 3,  // no model folder, or this build cannot run the models
};

// "faces.models.list" through the command runner, read again after 1.5 seconds or when the
// generation moved; null when the command failed.
nlohmann::json models(const ViewScope& scope, const FaceState& faces, kit::Context& ctx);
// The set-up state of a model list (the scan's activity aside).
Setup setup_of(const nlohmann::json& list);
Setup setup(const ViewScope& scope, const FaceState& faces, kit::Context& ctx);
// The next step of a state: recognition turned on, or the settings opened on their faces tab.
void take_step(const ViewScope& scope, FaceState& faces, kit::Context& ctx, Setup state);
// A line with the next step while recognition is off or has no model; the state.
Setup setup_banner(const ViewScope& scope, FaceState& faces, kit::Ui& ui);
// The download dialog of the first listed face detector that is not installed, if any.
void offer_detector(const ViewScope& scope);
// Asks "faces.models.inspect" about the model at `path` and opens the dialog that adds it
// with the answer; the answer, or the command's error text (no dialog then).
std::expected<nlohmann::json, std::string> open_dialog(const ViewScope& scope, std::string_view path);
// The face model dialog's OK, once its terms are `accepted`: downloads the model the `info`
// describes, or installs the file at `path`; the command's answer or why not.
std::expected<nlohmann::json, std::string> install(const panels::models::ModelScope& scope, std::string_view path, const nlohmann::json& info,
                                                   bool accepted);

namespace editor {
struct Editing {};
struct Commit {
    std::string name;
};
struct Cancel {};
struct SetUp {};
}  // namespace editor
using EditorOutcome = std::variant<editor::Editing, editor::Commit, editor::Cancel, editor::SetUp>;

// One name the field offers: the name, and the text of its button.
struct Pick {
    std::string name;
    std::string label;
    friend bool operator==(const Pick&, const Pick&) = default;
};
// The first three candidates with their scores, then the known names that start with the
// typed text (ignoring case), each once, at most seven in all.
std::vector<Pick> picks(std::span<const Candidate> candidates, std::span<const std::string> names, std::string_view typed);

// The name field with its top left corner at `at`: what the user did this frame.
EditorOutcome name_editor(kit::Context& ctx, state::FaceEditor& field, std::span<const Candidate> candidates,
                          std::span<const std::string> names, Setup state, kit::Pos2 at);

}  // namespace zorva::ui::panels::faces
