#pragma once
// The dock surface: draws a layout every frame (splits, tab groups, stacks, floating windows)
// inside the area its caller gives it, and reports what the user asked for as dock actions.
// It never changes the layout. Everything it knows of a panel comes through three callbacks
// (title, permissions, size limits) and a content object that draws the bodies. Between
// frames it keeps only small records in the toolkit's temporary memory under the area's id:
// the ids of its own widgets and the records of a drag under way.
//
// The workings are in surface_workings.h, compiled here for std::string ids; a program with
// ids of its own includes that header in one unit and instantiates DockArea's two templates.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarn/ui/docking/model.h"
#include "quarn/ui/layout/geometry.h"
#include "zorva/ui/kit/color.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/kit/ui.h"

namespace quarn::ui::docking::surface {

namespace kit = zorva::ui::kit;
using layout::geometry::Pos2;
using layout::geometry::Rect;
using layout::geometry::SizeLimits;

// The most widget ids a frame's list of the dock's own widgets holds.
inline constexpr std::size_t MAX_OWNED = 32'768;

struct DockFont {
    std::string family{kit::PROPORTIONAL_FAMILY};
    float size = 12;
};

struct DockStyle {
    DockFont font;
    // Captions and accessibility names; the application gives their translations.
    std::string float_label = "Float panel";
    std::string close_label = "Close panel";
    std::string move_label = "Move to group";
    std::string panels_label = "Panels";
    std::string resize_label = "Resize panels";
    std::string window_resize_label = "Resize panel window";
    kit::Stroke stroke{1, kit::Color32::from_rgb(60, 60, 60)};  // group outlines, the move grip
    float header_height = 26;                                  // a tab strip, a stack entry's header
    float split_gap = 4;
    float min_panel = 40;  // a panel's least extent; a stack entry's default weight
    kit::Color32 body_fill, strip_fill, active_tab_fill, text_color, weak_text_color, accent_color;

    // The defaults above, the colours from the toolkit's current style.
    static DockStyle from_ui(kit::Ui& ui);
    // Sizes finite, from 0 to 4,096; the strip height and font size above 0.
    bool valid() const;
};

// What the application draws and adds; all but `body` have defaults.
template <class P>
class DockContent {
public:
    virtual ~DockContent() = default;
    virtual void body(kit::Ui& ui, const P& panel) = 0;
    // The text of the panel's tab and of its menu entries.
    virtual std::string label(kit::Ui&, const P&, std::string_view title) { return std::string(title); }
    // The caption of a chrome action whose default text is `text`.
    virtual std::string action_label(kit::Ui&, std::string_view text) { return std::string(text); }
    // Entries at the top of the panel's tab menu.
    virtual void panel_menu(kit::Ui&, const P&) {}
    // Room kept at the right end of a tab strip, and what is drawn there.
    virtual float group_header_width(std::span<const P>, const P&, bool /*floating*/) { return 0; }
    virtual void group_header(kit::Ui&, std::span<const P>, const P&, bool /*floating*/) {}
};

// Bodies drawn by one function; the other operations keep their defaults.
template <class P>
class BodyContent final : public DockContent<P> {
public:
    explicit BodyContent(std::function<void(kit::Ui&, const P&)> body) : body_(std::move(body)) {}
    void body(kit::Ui& ui, const P& panel) override {
        if (body_) body_(ui, panel);
    }

private:
    std::function<void(kit::Ui&, const P&)> body_;
};

template <class P>
struct DockOutput {
    std::vector<model::Action<P>> actions;  // in the order they were produced
};

template <class P>
using TitleFn = std::function<std::string(const P&)>;
template <class P>
using LimitsFn = std::function<SizeLimits(const P&)>;

// A tab drag under way.
template <class P>
struct Drag {
    Pos2 origin;         // where the button went down
    Rect source;         // the tab's group (or stack entry) then
    kit::Vec2 offset;    // the grab point inside `source`
    P panel{};
};

// A floating window's drag by its move grip.
template <class P>
struct GroupDrag {
    Rect rect;  // the window when the drag began
    P panel{};  // its first panel
};

// The ids of the dock's own widgets, each once, at most MAX_OWNED.
class OwnedIds {
public:
    void add(kit::Id id);
    bool contains(kit::Id id) const { return set_.contains(id); }
    const std::vector<kit::Id>& ids() const { return ids_; }

private:
    std::vector<kit::Id> ids_;
    std::unordered_set<kit::Id> set_;
};

// The ids of the surface's widgets and records, from the area's id.
kit::Id with_path(kit::Id id, const std::vector<bool>& path);
template <class P>
kit::Id with_panel(kit::Id id, const P& panel) {
    if constexpr (std::is_convertible_v<const P&, std::string_view>) {
        return id.with(std::string_view(panel));
    } else {
        return id.with(static_cast<std::uint64_t>(std::hash<P>{}(panel)));
    }
}

struct ChromeIds {
    kit::Id area;
    template <class P>
    kit::Id tab(const P& p) const { return with_panel(area.with("tab"), p); }
    template <class P>
    kit::Id overflow(const P& p) const { return with_panel(area.with("overflow"), p); }
    template <class P>
    kit::Id move_group(const P& p) const { return with_panel(area.with("move-group"), p); }
    template <class P>
    kit::Id collapse(const P& p) const { return with_panel(area.with("collapse"), p); }
    template <class P>
    kit::Id stack_resize(const P& p) const { return with_panel(area.with("stack-resize"), p); }
    template <class P>
    kit::Id floating(const P& p) const { return with_panel(area.with("floating"), p); }
    template <class P>
    kit::Id resize(const P& p) const { return floating(p).with("resize"); }
    template <class P>
    kit::Id body(const P& p) const { return with_panel(area.with("body"), p); }
    template <class P>
    kit::Id header(const P& p) const { return with_panel(area.with("header"), p); }
    kit::Id split(const std::vector<bool>& path) const { return with_path(area.with("split"), path); }
    kit::Id drag() const { return area.with("drag"); }
    kit::Id group_drag() const { return area.with("group-drag"); }
    kit::Id owned() const { return area.with("owned-interactions"); }
};

// Ends a drag of the dock's: both drag records and the kept list of its widgets go, and the
// toolkit's drag stops when one of those widgets holds it.
void cancel_drag(kit::Context& ctx, kit::Id area);

// The dock surface of one window.
struct DockArea {
    kit::Id id;

    template <class P>
    DockOutput<P> show_customized(kit::Ui& ui, const model::Layout<P>& layout, const DockStyle& style,
                                  const TitleFn<P>& title, const model::PermissionFn<P>& permissions,
                                  const LimitsFn<P>& limits, DockContent<P>& content) const;
    // The widget with keyboard focus is one of the dock's own (tabs, overflow buttons, move
    // grips, resize corners, dividers, collapse buttons) drawn in this frame or the last.
    template <class P>
    bool chrome_has_focus(kit::Context& ctx, const model::Layout<P>& layout) const;
};

extern template DockOutput<std::string> DockArea::show_customized<std::string>(
    kit::Ui&, const model::Layout<std::string>&, const DockStyle&, const TitleFn<std::string>&,
    const model::PermissionFn<std::string>&, const LimitsFn<std::string>&, DockContent<std::string>&) const;
extern template bool DockArea::chrome_has_focus<std::string>(kit::Context&, const model::Layout<std::string>&) const;

}  // namespace quarn::ui::docking::surface
