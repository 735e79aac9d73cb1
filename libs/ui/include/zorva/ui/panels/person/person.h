#pragma once
// One person's page in the People view: the faces named after them, and the unnamed faces the
// recogniser finds most like them, to open, confirm one by one or all at or above one, or
// hide for as long as the program runs. The A key confirms all at or above the suggestion
// under the pointer. UI thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/geom/point.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/kit/geometry.h"

namespace zorva::engine {
class Session;
}
namespace zorva::ui {
class UserCommands;
struct NamedRect;
}
namespace zorva::ui::panels::faces {
struct FaceState;
}
namespace zorva::ui::kit {
class Context;
class Ui;
}  // namespace zorva::ui::kit

namespace zorva::ui::panels::person {

struct Face {
    geom::Rect rect;  // handed to the face cut-out as it is
    std::uint64_t photo = 0;
    std::uint64_t index = 0;
    float score = 0;  // 0 for a confirmed face
    friend bool operator==(const Face&, const Face&) = default;
};

struct PersonPage {
    std::string name;  // as the library spells it; empty when the answer had none
    std::vector<Face> confirmed;
    std::vector<Face> more;  // best first
    std::uint64_t total = 0;
    std::uint64_t pending_photos = 0;
    bool ready = false;
    friend bool operator==(const PersonPage&, const PersonPage&) = default;
};
using SharedPage = std::shared_ptr<const PersonPage>;

// The page last asked for. Keyed on the catalog's stamp, which names the library too.
struct PageCache {
    std::string name;  // as asked, byte for byte
    catalog::ViewStamp stamp;
    std::uint64_t indexed_faces = 0;
    double time = 0;  // seconds of the input clock
    SharedPage page;
};

using FaceKey = std::pair<std::uint64_t, std::uint64_t>;  // photo id, region index

enum class TileAction : std::uint8_t { None, Open, Confirm, ConfirmAbove, Hide };

std::optional<Face> face_of(const nlohmann::json& value);
PersonPage parse(const nlohmann::json& answer);

// The faces whose score is at least `threshold` (a NaN score never is).
std::vector<FaceKey> at_or_above(std::span<const Face> faces, float threshold);

// The page's suggestions not hidden, in order, with what their ranks are counted from.
struct Shown {
    std::vector<Face> faces;
    std::vector<float> scores;  // the faces' scores that are numbers, ascending
    // How many shown faces score at least `score` (a face counts itself); 0 for NaN.
    std::size_t rank_of(float score) const;
};
Shown shown_suggestions(const PersonPage& page, const std::set<FaceKey>& hidden);
// The same, worked out again only for another page or hidden set: a page may suggest
// thousands of faces, and a frame lays out only those in sight.
struct ShownCache {
    SharedPage page;
    std::set<FaceKey> hidden;
    std::shared_ptr<const Shown> shown;
};
std::shared_ptr<const Shown> shown_of(std::optional<ShownCache>& cache, const SharedPage& page,
                                      const std::set<FaceKey>& hidden);

// The page of `name`, from the cache in `faces` while it holds.
SharedPage page_for(engine::Session& session, faces::FaceState& faces, std::string_view name, double now);

// The page of the person `name`.
void show(const ViewScope& scope, faces::FaceState& faces, kit::Ui& ui, std::string_view name);
TileAction tile(const ViewScope& view, kit::Ui& ui, kit::Rect rect, const Face& face, bool suggestion, std::string_view shown_name,
                std::size_t rank, float pixels_per_point);
// Names every listed face scoring at least `threshold`; a refusal shows as a toast.
void confirm_above(UserCommands& commands, kit::Context& ctx, std::string_view name, std::span<const Face> faces, float threshold);

// True when the person page used this frame's A key (the shortcuts then run none); asked only
// while no field owns the keyboard. `widgets` are the last frame's named widgets.
bool handle_bulk_key(const ViewScope& scope, faces::FaceState& faces, std::span<const NamedRect> widgets,
                     kit::Context& ctx);

}  // namespace zorva::ui::panels::person
