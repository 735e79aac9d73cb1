// The tools panel's host: its frame, what it shows with and without an active photo, the
// tab dispatch, and the scroll area whose place is held while the Keywords box above the
// Keyword List changes height.

#include "zorva/ui/panels/right/right.h"

#include <array>
#include <cmath>
#include <limits>

#include "panels/right/parts.h"
#include "zorva/catalog/catalog.h"
#include "zorva/develop/document.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/panels/context_menu/context_menu.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/panels/masking.h"
#include "zorva/ui/panels/profiles/profiles.h"
#include "zorva/ui/panels/right/develop_tabs.h"
#include "zorva/ui/panels/right/hold.h"
#include "zorva/ui/panels/right/info.h"
#include "zorva/ui/panels/right/keyword_list.h"
#include "zorva/ui/panels/right/keywording.h"
#include "zorva/ui/panels/right/tools_scope.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::right {
namespace {

using state::RightPanel;
using view_kind = engine::view::LibrarySource::Kind;

// The titles the headers and fold rows translate.
// translated
constexpr std::array<std::string_view, 9> TITLES{"Masking", "Crop", "Remove", "Red Eye", "Versions",
                                                 "History", "Info", "Keywords", "Keyword List"};
// Positions in TITLES, so the two lists must keep the same order: HISTORY is 5 and picks
// "History", the title shown for RightPanel::Activity.
enum Title : std::size_t { MASKING, CROP, REMOVE, RED_EYE, VERSIONS, HISTORY, INFO, KEYWORDS, KEYWORD_LIST };

// A text centred on `centre` without taking space, listed for the accessibility tree.
void centred_text(kit::Ui& ui, kit::Pos2 centre, std::string_view text, const kit::TextLayout& font, kit::Color32 colour) {
    // Laid out first because the size decides the place: the rectangle is built around `centre`,
    // and its top left corner is where painting starts.
    const kit::Galley g = kit::Galley::layout(text, font);
    const kit::Rect rect = kit::Rect::from_center_size(centre, g.size());
    ui.painter().galley(rect.min, g, colour);
    // Painting alone lists nothing, so the label is registered by hand. Its id comes from the
    // text, so two equal texts in one Ui would share an id.
    ui.ctx().register_widget({ui.id().with(text), kit::Role::Label, std::string(text), std::nullopt, false, true,
                              std::nullopt, rect});
}

// Whether the library has a photo to select: one neither deleted nor only browsed.
bool has_library_photo(const ViewScope& scope) {
    // Stops at the first match, and passes over entries that hold no photo.
    for (const auto& [id, photo] : scope.session.library.catalog.photos())
        if (photo && !photo->deleted && !photo->local) return true;
    return false;
}

void empty_screen(const ViewScope& scope, kit::Ui& ui, kit::Rect area) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    const auto kind = scope.session.library.view.source.kind;
    // The two kinds named here ask for a selection whatever the catalog holds, since
    // has_library_photo leaves deleted and local photos out. With one photo, a deleted one, the
    // title is "No photo selected" under RecentlyDeleted and "No photos yet" under a kind not
    // named here.
    const bool selectable =
        kind == view_kind::RecentlyDeleted || kind == view_kind::LibraryFolder || has_library_photo(scope);
    const std::string_view title = selectable ? i18n::tr("No photo selected") : i18n::tr("No photos yet");
    const std::string_view line = selectable ? i18n::tr("Select a photo to edit") : i18n::tr("Import photos to get started");
    const kit::Pos2 c = area.center();
    centred_text(ui, {c.x, c.y - 12}, title, {.size = 18, .family = theme::SEMIBOLD_FAMILY}, t.text);
    centred_text(ui, {c.x, c.y + 14}, line, {.size = 13, .family = theme::PROPORTIONAL}, t.text_weak);
}

// The document a tool tab draws: the photo's own, else the default one.
std::shared_ptr<const DevelopSettings> drawn_document(const ViewScope& scope, PhotoId photo) {
    // Callers keep the returned pointer in a local for the whole draw, because the tab bodies take
    // the settings by reference.
    if (auto stored = engine::DevelopReads{scope.session}.develop_of(photo)) return stored->handle();
    return std::make_shared<const DevelopSettings>();
}

// Split into three switches because of the steps between them: Edit and Profiles must return
// before the vertical spacing becomes 0, and the last group needs the photo's record. A new tab
// belongs in the group whose setup it relies on.
void dispatch(ZorvaApp& app, kit::Ui& ui, PhotoId photo) {
    const panels::ToolsScope scope(app);
    switch (scope.state.right) {
        case RightPanel::None: return;
        // These lay themselves out with the toolkit's spacing.
        case RightPanel::Edit: return edit::show(app, ui, photo);
        case RightPanel::Profiles: return profiles::show(app, ui, photo);
        default: break;
    }
    // From here on nothing is added between rows, so the tabs below place their own gaps, as with
    // add_space.
    ui.set_spacing({ui.spacing().x, 0});
    switch (scope.state.right) {
        case RightPanel::Masking: return masking::show(app, ui, photo);
        case RightPanel::Crop:
            header(ui, TITLES[CROP]);
            return crop(scope, ui, photo);
        case RightPanel::Remove: {
            const auto doc = drawn_document(scope, photo);
            header(ui, TITLES[REMOVE]);
            return remove_body(scope, ui, photo, *doc);
        }
        case RightPanel::RedEye: {
            const auto doc = drawn_document(scope, photo);
            header(ui, TITLES[RED_EYE]);
            return red_eye_body(scope, ui, photo, *doc);
        }
        default: break;
    }
    // The tabs of the photo's record draw nothing once the catalog no longer holds it.
    const catalog::model::Photo* record = scope.session.library.catalog.find_photo(photo);
    if (!record) return;
    switch (scope.state.right) {
        case RightPanel::Versions:
            header(ui, TITLES[VERSIONS]);
            return content_frame(ui, [&](kit::Ui& f) { versions(scope, f, *record, theme::tokens(f.ctx()), photo); });
        case RightPanel::Activity:
            header(ui, TITLES[HISTORY]);
            return content_frame(ui, [&](kit::Ui& f) { activity(scope, f, *record, theme::tokens(f.ctx())); });
        case RightPanel::Info: return info(app, ui, photo);
        case RightPanel::Keywords:
            // Box and list go in as separate functions so that the box can be measured before the
            // list is drawn under it.
            return hold_list_in_place(
                scope, ui, [&](kit::Ui& box) { keywording(app, box); }, [&](kit::Ui& list) { keyword_list(scope, list); });
        default: return;
    }
}

}  // namespace

void keyword_list(const panels::ToolsScope& scope, kit::Ui& ui) { keyword_list::show(scope, ui); }

// Draws the scroll area and keeps its offset in the context's temporary store between passes. A
// ScrollHold that hold_list_in_place leaves while `content` is drawn is picked up here one pass
// later, before the area is laid out again.
void held_scroll_area(kit::Ui& ui, float height, const std::function<void(kit::Ui&)>& content) {
    kit::Context& ctx = ui.ctx();
    const kit::Id offset_key = kit::Id::of(SCROLL_OFFSET), id_key = kit::Id::of(SCROLL_ID);
    std::optional<float> held;
    if (const auto* hold = ctx.get_temp<ScrollHold>(kit::Id::of(SCROLL_HOLD))) {
        // Copied, then removed at once: the pointer leads into the store, and a hold may be
        // applied only one time.
        const ScrollHold h = *hold;
        ctx.remove_temp(kit::Id::of(SCROLL_HOLD));
        // A hold counts only in the pass right after the one that set it. An older one is dropped,
        // since its offset no longer belongs to what is on screen.
        if (h.pass + 1 == ctx.pass())
            if (const float* offset = ctx.get_temp<float>(offset_key)) {
                // Offset 300 with a delta of -40 gives 260. Offset 20 with the same delta would
                // give -20 and stops at 0, the top.
                const float moved = std::max(*offset + h.delta, 0.0f);
                if (moved != std::numeric_limits<float>::infinity()) held = moved;
            }
    }
    kit::ScrollOptions options{.shrink = false, .offset = std::nullopt};
    if (held) {
        options.offset = held;
        // Stored as well, so that another hold set during this pass starts from the moved place.
        ctx.insert_temp(offset_key, *held);
    } else if (const kit::Id* area = ctx.get_temp<kit::Id>(id_key); area && kit::Ui::scroll_offset(ctx, *area)) {
        // Without a hold, the offset the area has before this pass draws is recorded. It is the
        // base for a hold that `content` may set now.
        ctx.insert_temp(offset_key, *kit::Ui::scroll_offset(ctx, *area));
    } else {
        // No area is known yet, as on the first pass, so an old offset must not stay behind as the
        // base of a later hold.
        ctx.remove_temp(offset_key);
    }
    const kit::Id area = ui.scroll_area("right-scroll", height, options, content);
    // The id is known only after the area is drawn; the next pass uses it to look up the offset.
    ctx.insert_temp(id_key, area);
}

void hold_list_in_place(const ViewScope& scope, kit::Ui& ui, const std::function<void(kit::Ui&)>& box,
                        const std::function<void(kit::Ui&)>& list) {
    // Keeps the list still on screen while the box above it changes height out of sight. The box
    // is drawn and measured, the height compared with that of the last pass, and the difference
    // left as a ScrollHold for held_scroll_area.
    kit::Context& ctx = ui.ctx();
    const float top = ui.cursor().y;
    if (fold_header(scope, ui, "keywording", TITLES[KEYWORDS])) content_frame(ui, [&](kit::Ui& frame) { box(frame); });
    const float h = ui.cursor().y - top;
    const kit::Id box_key = kit::Id::of(KEYWORDS_BOX_HEIGHT);
    const std::uint64_t pass = ctx.pass();
    const BoxHeight* last = ctx.get_temp<BoxHeight>(box_key);
    // Only heights from two successive passes are compared. The test against the maximum keeps a
    // sum that wraps to 0 from matching pass 0.
    if (last && last->pass + 1 == pass && last->pass != std::numeric_limits<std::uint64_t>::max()) {
        // Read before insert_temp replaces the entry that `last` points to.
        const float h0 = last->height;
        ctx.insert_temp(box_key, BoxHeight{h, pass});
        const float d = h - h0;
        const kit::Rect clip = ui.painter().clip_rect();
        const kit::Rect panel = ui.max_rect();
        // The part of the box that was in view, by its previous height, cut to both the panel and
        // the clip rectangle.
        const kit::Rect visible{{std::max(panel.min.x, clip.min.x), std::max(top, clip.min.y)},
                                {std::min(panel.max.x, clip.max.x), std::min(top + h0, clip.max.y)}};
        const auto pointer = ctx.input().pointer();
        const bool over = pointer && visible.contains(*pointer);
        const bool typing = ctx.focused() == text_field::field_id(KEYWORD_FIELD);
        // A box growing from 120 to 160 above the view pushes the list down by 40, and a hold of
        // 40 scrolls just as far. Nothing is held for changes under half a point, for a box whose
        // top is in view, or while the user points at the box or types in its field, where the
        // movement is expected.
        if (std::isfinite(d) && std::abs(d) >= 0.5f && top < clip.min.y - 0.5f && !over && !typing) {
            ctx.insert_temp(kit::Id::of(SCROLL_HOLD), ScrollHold{d, pass});
            // Asks for this pass to be discarded, so that the list is not seen in the shifted
            // place before the hold takes effect.
            ctx.request_discard(std::string(HOLD_REASON));
        }
    } else {
        ctx.insert_temp(box_key, BoxHeight{h, pass});
    }
    list(ui);
}

void show(ZorvaApp& app, kit::Ui& ui) {
    const panels::ToolsScope scope(app);
    const theme::Tokens t = theme::tokens(ui.ctx());
    const kit::Rect area = ui.max_rect();
    ui.painter().rect_filled(area, 0, t.panel);
    ui.painter().rect_stroke(area, 0, {1, t.divider});
    const auto photo = scope.session.active();
    ui.child_at(area, kit::Direction::TopDown, [&](kit::Ui& body) {
        if (photo) return held_scroll_area(body, area.height(), [&](kit::Ui& inner) { dispatch(app, inner, *photo); });
        if (scope.state.right != RightPanel::Keywords) return empty_screen(scope, body, area);
        // The Keywords tab still offers its list without a photo. This is a plain scroll area: no
        // box is edited here, so no hold is set or read.
        body.scroll_area("right-scroll", area.height(), {.shrink = false, .offset = std::nullopt}, [&](kit::Ui& inner) {
            inner.set_spacing({inner.spacing().x, 0});
            if (fold_header(scope, inner, "keywording", TITLES[KEYWORDS]))
                content_frame(inner, [&](kit::Ui& f) { f.label(i18n::tr("Select photos to give them keywords."), t.text_weak); });
            keyword_list(scope, inner);
        });
    });
}

}  // namespace zorva::ui::panels::right

namespace zorva::ui::panels {

// Builds the whole scope from the app alone: the common view scope, the panel caches, and the
// loupe state on which version_row sets its hover preview.
ToolsScope::ToolsScope(ZorvaApp& app)
    : ToolsScope(ViewScope(app), app.panel_state().caches, app.panel_state().loupe) {}

}  // namespace zorva::ui::panels
