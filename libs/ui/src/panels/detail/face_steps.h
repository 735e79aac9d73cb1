#pragma once
// The face boxes' steps for one box: its plan (faces_plan.cpp), its parts taken by the pointer
// and their answers (faces_pointer.cpp), and its drawing from the two (faces_draw.cpp).

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zorva/geom/point.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/response.h"
#include "zorva/ui/panels/detail/faces.h"

namespace zorva::ui::panels::detail::face_box {

// The box being resized: its region, its rectangle so far (stored orientation) and the
// orientation it was made under.
struct RegionDrag {
    std::size_t index = 0;
    geom::Rect rect;
    geom::Orientation orientation = geom::Orientation::Normal;
};

inline kit::Id drag_key() { return kit::Id::of("region-drag"); }

// The handles' places on the box, in order, and the pointer each shows.
inline constexpr std::array<std::array<float, 2>, 8> HANDLE_AT = {
    {{0, 0}, {0.5f, 0}, {1, 0}, {1, 0.5f}, {1, 1}, {0.5f, 1}, {0, 1}, {0, 0.5f}}};
inline constexpr std::array<kit::CursorIcon, 8> HANDLE_CURSOR = {
    kit::CursorIcon::ResizeNwSe, kit::CursorIcon::ResizeVertical, kit::CursorIcon::ResizeNeSw,
    kit::CursorIcon::ResizeHorizontal, kit::CursorIcon::ResizeNwSe, kit::CursorIcon::ResizeVertical,
    kit::CursorIcon::ResizeNeSw, kit::CursorIcon::ResizeHorizontal};

// The action one region asked for this frame.
struct Resize {
    std::size_t index;
    geom::Rect rect;
};
struct Name {
    std::size_t index;
    std::string name;
};
struct SetUpStep {};
struct Remove {
    std::size_t index;
};
using Action = std::variant<std::monostate, Resize, Name, SetUpStep, Remove>;

// What the frame reads for every box: the drag, the pointer, the name field and its names.
struct BoxesFrame {
    const CanvasMap& map;
    geom::Orientation orientation = geom::Orientation::Normal;
    std::optional<RegionDrag> drag;
    std::optional<Pos2> pointer;
    Rect clip;
    faces::SharedHints hints;
    std::shared_ptr<const std::vector<std::string>> names;
    faces::Setup setup = faces::Setup::Ready;
};

// Where one box and its parts lie this frame, and which of them show.
struct BoxPlan {
    std::size_t index = 0;
    Rect rect;
    bool handles = false;  // the box is resized, or the pointer is near it while none is
    std::array<Pos2, 8> handle_at{};
    bool cross = false;
    Rect cross_button;
    const faces::Hint* hint = nullptr;
    std::optional<RegionLabel> label;
    std::optional<kit::Galley> label_text;
    Rect label_rect;
    bool label_above = false;
    bool label_shown = false;
    bool label_opens = false;  // a face's label opens its name field while no box is resized
};

// What the pointer does on one box's parts this frame, each part registered as it is taken.
struct BoxInput {
    std::array<std::optional<kit::Response>, 8> handles;
    std::optional<kit::Response> cross;
    std::optional<kit::Response> label;
};

// Where box `i` and its parts lie, `editing` while its name field is open.
BoxPlan plan_box(const BoxesFrame& f, const meta::Region& region, std::size_t i, bool editing);

// Takes the handles, the cross and the label in that order, each registered.
BoxInput take_box_pointer(kit::Ui& ui, const BoxPlan& p);
// The outline, the handles (lit under the pointer), the remove cross and the label.
void draw_box(kit::Painter& painter, const BoxPlan& p, const BoxInput& in);
// A handle's pointer shape, and the resize it drags.
void answer_handles(kit::Context& ctx, const BoxesFrame& f, const BoxPlan& p, const BoxInput& in, Action& action);
// The remove cross's hover text and click.
void answer_cross(kit::Ui& ui, const BoxPlan& p, const BoxInput& in, Action& action);
// A face's label opens its name field, filled with its name or suggestion.
void label_opens_field(const FaceBoxTools& tools, kit::Ui& ui, const BoxPlan& p, const kit::Response& label,
                       const meta::Region& region, const catalog::model::Photo& photo);
// The name field under the label: a name, a cancel or the set-up's next step.
void name_field(const FaceBoxTools& tools, kit::Context& ctx, const BoxesFrame& f, const BoxPlan& p, Action& action);
// One action a frame, for the active photo.
void run_action(const FaceBoxTools& tools, kit::Context& ctx, const Action& action, const catalog::model::Photo& photo,
                faces::Setup setup);

}  // namespace zorva::ui::panels::detail::face_box
