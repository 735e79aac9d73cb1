#pragma once
// The faces nobody has named yet, at the foot of the People view: the list (asked of the
// engine again only after a catalog change, or every 3 seconds while faces are being
// indexed), its header, one tile with its selection and accept strip, and the naming bar that
// names every selected face with one command. UI thread only.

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

namespace zorva::ui {
class ZorvaApp;
class Caches;
}
namespace zorva::ui::kit {
class Ui;
}
namespace zorva::ui::panels::faces {
struct FaceState;
}

namespace zorva::ui::panels::unnamed {

// A face by its photo id and its index among the photo's regions.
using FaceKey = std::pair<std::uint64_t, std::uint64_t>;

struct UnnamedFace {
    std::optional<std::string> suggestion;
    std::uint64_t photo = 0;
    std::uint64_t index = 0;
    geom::Rect rect;  // handed to the face cut-out as it is
    friend bool operator==(const UnnamedFace&, const UnnamedFace&) = default;
};

struct Unnamed {
    std::vector<UnnamedFace> faces;  // look-alikes next to each other when `ordered`
    std::uint64_t total = 0;         // in the library; the list may hold fewer
    bool ordered = false;
    bool ready = false;
    friend bool operator==(const Unnamed&, const Unnamed&) = default;
};
using SharedUnnamed = std::shared_ptr<const Unnamed>;

// The list last asked for, with what it was asked under. The catalog's stamp, not its
// operation count alone: the count starts again in every library, and a list of another
// library's faces must never be named in this one.
struct ListCache {
    catalog::ViewStamp stamp;
    std::uint64_t indexed_faces = 0;
    double time = 0;  // seconds of the input clock
    SharedUnnamed list;
};

// What the section keeps between frames.
struct Selecting {
    std::set<FaceKey> selection;
    std::optional<std::size_t> anchor;  // the list index a plain click last toggled
    bool focus_request = false;         // the naming field takes the keyboard on its next frame
    std::string text;                   // the naming field's text
};

// An object of numbers "x0", "y0", "x1", "y1" (of any kind), else none.
std::optional<geom::Rect> rect_of(const nlohmann::json& value);
// "photo" and "index" whole numbers from 0, the box from "view" else "rect"; else refused.
std::optional<UnnamedFace> face_of(const nlohmann::json& value);
// A "faces.unnamed" answer; anything malformed counts as absent.
Unnamed parse(const nlohmann::json& answer);

// What the unnamed faces' list, tiles and naming bar are given: a view's scope, face
// recognition's reading and the People view's state, and the memoised person names.
struct UnnamedScope : ViewScope {
    UnnamedScope(const ViewScope& view, faces::FaceState& faces, Caches& caches)
        : ViewScope(view), faces(faces), caches(caches) {}
    // From the whole application, for the callers that still hold it.
    UnnamedScope(ZorvaApp& app);  // NOLINT(google-explicit-constructor)

    faces::FaceState& faces;
    Caches& caches;
};

// The cached list, asked for again when needed; the selection keeps only listed faces.
SharedUnnamed faces(const UnnamedScope& scope, double now);

// A click on list index `index`: with Shift and an anchor, the range between them joins the
// selection; otherwise the face is toggled and becomes the anchor.
void click(Selecting& s, const Unnamed& list, std::size_t index, bool shift);
// The one name every selected listed face suggests, else none.
std::optional<std::string> common_suggestion(const Unnamed& list, const std::set<FaceKey>& selection);
// Known names starting with the typed text (ignoring case) but not equal to it, at most 6.
std::vector<std::string> completions(std::span<const std::string> names, std::string_view typed);

void section_header(const UnnamedScope& scope, kit::Ui& ui, const Unnamed& list, float left, float top, float right);
void tile(const UnnamedScope& scope, kit::Ui& ui, const Unnamed& list, std::size_t index, kit::Rect rect, const UnnamedFace& face,
          float pixels_per_point);
void naming_bar(const UnnamedScope& scope, kit::Ui& ui);
// One "faces.nameFaces" for the faces in the order given.
void name(const UnnamedScope& scope, std::span<const FaceKey> faces, std::string_view name);

}  // namespace zorva::ui::panels::unnamed
