#pragma once
// The People view: cards of the people named in the view's photos, and below them the faces
// nobody has named; a person's page in their place while one is open. With the helpers the
// person and unnamed views share: names shortened to a width, the rename dialog, the sizes
// that follow the grid's thumbnail size, and the face cut-outs. UI thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "zorva/geom/point.h"
#include "zorva/ui/kit/geometry.h"
#include "zorva/ui/kit/painter.h"
#include "zorva/ui/kit/response.h"
#include "zorva/ui/panels/person/person.h"
#include "zorva/ui/panels/unnamed/unnamed.h"

namespace zorva::ui::render {
class Renderer;
}
namespace zorva::ui::state {
struct UiState;
}
namespace zorva::engine {
class Session;
}
namespace zorva::ui::kit {
class Ui;
}

namespace zorva::ui::panels::people {

// What the people views keep in the application object; none of it is stored.
struct PeopleState {
    std::optional<person::PageCache> page;
    std::optional<person::ShownCache> shown;
    std::optional<unnamed::ListCache> unnamed;
    // Suggestions hidden from every person's page, in every library, while the program runs.
    std::set<person::FaceKey> hidden;
    unnamed::Selecting selecting;
};

// `text` when it fits `max_width` on one line in `font`, else its longest prefix of whole
// characters (at least one) with "…" that does, else "…".
std::string fit(std::string_view text, const kit::TextLayout& font, float max_width);
// Opens the rename-person dialog for `name`, in place of any open dialog.
void open_rename(state::UiState& state, std::string_view name);

// The card's width (its face square's side) and the face tile's side for a thumbnail size.
struct Sizes {
    float card = 0, tile = 0;
    friend bool operator==(const Sizes&, const Sizes&) = default;
};
Sizes sizes(float thumb_size);
// Cells of `pitch` across `available` less `margins`: at least 1.
std::size_t columns(float available, float margins, float pitch);
// The rows from `first` (up to `last`, excluded) that meet the visible range `top`..`bottom`
// of a grid whose rows start at `offset`, `pitch` apart.
struct Rows {
    std::size_t first = 0, last = 0;
    friend bool operator==(const Rows&, const Rows&) = default;
};
Rows visible_rows(float top, float bottom, float offset, float pitch, std::size_t rows);
// The count badge: the number, or "999+" above 999.
std::string badge(std::uint64_t photos);

// The face cut-out of `photo` around `box` at `side` pixels over `rect`, once the render
// bridge has it; nothing meanwhile or when no cut-out can be made.
void face_picture(engine::Session& session, render::Renderer& renderer, kit::Painter& painter, std::uint64_t photo,
                  const geom::Rect& box, kit::Rect rect, float side_pixels);
// The render bridge keeps at least this many face pictures this frame.
void want_face_pictures(render::Renderer& renderer, std::size_t count);

// The proportional family at `size`, or the semibold one.
kit::TextLayout font(float size, bool semibold = false);
// Equal ignoring the case of ASCII letters only.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b);

// `text` on one line with its left (or right) edge and its vertical centre at `at`.
enum class Edge : std::uint8_t { Left, Right };
void text_at(kit::Painter& painter, kit::Pos2 at, std::string_view text, const kit::TextLayout& font, kit::Color32 colour,
             Edge edge = Edge::Left);
// A button without a frame: `text` (as given) in `colour`, lit while hovered, registered as
// `key`, at least `min_width` wide.
kit::Response plain_button(kit::Ui& ui, std::string_view key, std::string_view text, float size, kit::Color32 colour,
                           float min_width);

// The People view, or the open person's page.
void show(const unnamed::UnnamedScope& scope, kit::Ui& ui);

}  // namespace zorva::ui::panels::people
