// The Keywords tab's body and its keyword field: the offers kept alive from one pass to the
// next while the field has the focus or the pointer is on the list, the arrows and Return
// taken from the field while there are offers, and the keywords added from what was typed or
// chosen.

#include "zorva/ui/panels/right/keywording.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "panels/right/parts.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/keywords/library.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/text_edit.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/keyword_chip_rows.h"
#include "zorva/ui/panels/keyword_offers.h"
#include "zorva/ui/panels/keywording.h"
#include "zorva/ui/panels/right/hold.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/panels/right/tools_scope.h"

namespace zorva::ui::panels::right {
namespace {

using nlohmann::json;
using keywording::Offer;
using keywording::OfferChoice;

// Each pass runs in a fixed order: keyword_field settles the offers, takes their keys, shows the
// field and draws the list, then add_keywords turns its result into one "photo.setMeta" command,
// and only then is the text stored again. Three entries in the toolkit's temporary memory link the
// passes: the text, the OffersRecord with what was lit and where the list lay, and the number of
// the pass that asked for the focus back. The last two count only in the pass right after the one
// that wrote them, apart from the record's lit keyword, which is matched by the typed text
// instead.
constexpr std::string_view KW_INPUT = "kw-input", KW_OFFERS = "kw-offers", KW_BEGIN = "kw-begin";

// Tells whether a press under way, or a release in this pass, lies on the list drawn in the pass
// before. It keeps the offers alive when pressing on the list takes the focus from the field;
// without it the list would vanish before the release could choose anything. Merely hovering does
// not count.
bool pointer_on_list(kit::Context& ctx, const OffersRecord& record, bool previous) {
    if (!previous) return false;
    const kit::Input& input = ctx.input();
    const bool released = std::ranges::any_of(input.pointer_events(), [](const kit::PointerEvent& e) { return !e.pressed; });
    if (!input.any_down() && !released) return false;
    std::optional<kit::Pos2> at = input.pointer();
    // The last event's own position is preferred to the current pointer, so a release is judged
    // where it happened.
    if (!input.pointer_events().empty()) at = input.pointer_events().back().pos;
    if (!at) return false;
    const kit::Rect r = record.list_rect;
    return at->x >= r.min.x && at->x <= r.max.x && at->y >= r.min.y && at->y <= r.max.y;
}

bool inside_inclusive(kit::Rect r, kit::Pos2 p) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }

struct FieldResult {
    OfferChoice choice;
    bool submitted_with_text = false;
};

// The offers, the keys they take and the field; what the user chose or submitted.
FieldResult keyword_field(const panels::ToolsScope& scope, kit::Ui& ui, std::string& text, std::span<const std::string> shared) {
    kit::Context& ctx = ui.ctx();
    const std::uint64_t pass = ctx.pass();
    const kit::Id record_id = kit::Id::of(KW_OFFERS);
    const OffersRecord record = ctx.get_temp<OffersRecord>(record_id) ? *ctx.get_temp<OffersRecord>(record_id) : OffersRecord{};
    // True only when the field was also shown in the pass just before; a record from an earlier
    // visit to the tab has a rectangle that no longer means anything.
    const bool previous = record.pass + 1 == pass;
    const bool on_list = pointer_on_list(ctx, record, previous);
    const std::string token = keyword_token(text);
    const bool focused = ctx.focused() == text_field::field_id(KEYWORD_FIELD);

    std::shared_ptr<const std::vector<Offer>> offers;
    // A field scrolled out of view in the last pass gets no offers, so it does not take the arrows
    // and Return from the rest of the UI.
    if ((on_list || focused) && !(previous && record.hidden)) {
        offers = scope.caches.completions(scope.session.library.catalog, shared, token);
        if (offers && offers->empty()) offers.reset();
    }
    // Only keywords that exist can be lit by the arrows; the offer to create one is left to the
    // pointer. The pointers reach into `offers`, which must outlive them.
    std::vector<const std::string*> existing;
    if (offers)
        for (const Offer& o : *offers)
            if (!o.create) existing.push_back(&o.keyword);

    // The lit row is found again by its keyword, not its index, since the offers may have changed
    // order. Any change to the typed token drops it.
    std::optional<std::size_t> lit;
    if (offers && record.highlighted && record.typed == token)
        for (std::size_t i = 0; i < existing.size() && !lit; ++i)
            if (*existing[i] == *record.highlighted) lit = i;

    FieldResult out;
    // Keys are taken before the field is shown, or it would act on them first. With three
    // keywords, Down goes from none to 0, 1, 2 and stays at 2; Up from 0 goes back to none, where
    // Return is left to the field and submits the typed text.
    if (!existing.empty()) {
        const bool down = kit::take_plain_key(ctx, GLFW_KEY_DOWN);
        if (down) lit = lit ? std::min(*lit + 1, existing.size() - 1) : 0;
        if (!down && kit::take_plain_key(ctx, GLFW_KEY_UP)) lit = lit && *lit > 0 ? std::optional(*lit - 1) : std::nullopt;
        // A single | on purpose: both Return keys are taken even when the first was pressed, where
        // || would leave the second for the field.
        if (lit && (kit::take_plain_key(ctx, GLFW_KEY_ENTER) | kit::take_plain_key(ctx, GLFW_KEY_KP_ENTER)))
            out.choice = {OfferChoice::Kind::Offer, *existing[*lit]};
    }
    const std::optional<std::string> highlighted = lit ? std::optional(*existing[*lit]) : std::nullopt;

    bool take_focus = false;
    if (const auto* begin = ctx.get_temp<std::uint64_t>(kit::Id::of(KW_BEGIN))) {
        // Read and removed in one go, so an old request cannot pull the focus later on.
        take_focus = *begin + 1 == pass;
        ctx.remove_temp(kit::Id::of(KW_BEGIN));
    }
    text_field::TextField field{.key = KEYWORD_FIELD, .text = &text};
    field.hint(i18n::tr("Add keyword"));
    field.desired_width = std::numeric_limits<float>::infinity();
    field.take_focus = take_focus;
    const text_field::TextFieldResponse edited = field.show(ui);
    const kit::Rect field_rect = edited.response.rect;

    // Whether the field can be seen is known only after it is laid out, so a choice already made
    // by key is taken back here if its centre is clipped.
    const bool visible = inside_inclusive(ui.painter().clip_rect(), field_rect.center());
    if (!visible && out.choice.kind != OfferChoice::Kind::None) out.choice = {};
    if (!offers)
        ui.on_hover_text(edited.response,
                         i18n::tr("Separate several keywords with commas. Return gives them to the selected photos."));
    kit::Rect list_rect = kit::Rect::nothing();
    if (offers && visible) {
        const std::optional<std::string_view> shown_lit = highlighted ? std::optional<std::string_view>(*highlighted) : std::nullopt;
        const keywording::OffersShown shown = keywording::offers_below(ui, field_rect, *offers, shown_lit);
        // A choice made with Return goes before one made in the list in the same pass.
        if (out.choice.kind == OfferChoice::Kind::None) out.choice = shown.choice;
        list_rect = shown.rect;
    }
    // `token` dates from before this pass's typing, so an edit makes the next pass see a different
    // token and drop the lit row.
    ctx.insert_temp(record_id, OffersRecord{token, highlighted, list_rect, pass, !visible});
    out.submitted_with_text =
        edited.outcome == text_field::FieldOutcome::Submitted && !base::trim_white(text).empty();
    return out;
}

// Gives the chosen or typed keywords to the selection; the field empties when that worked.
void add_keywords(const ViewScope& scope, kit::Context& ctx, std::string& text, const FieldResult& result) {
    std::vector<std::string> keywords;
    const auto& catalog = scope.session.library.catalog;
    switch (result.choice.kind) {
        case OfferChoice::Kind::Offer:
            // typed_keywords would also turn the unfinished piece into a keyword: with "sky, bi"
            // and a chosen offer, "bi" could be added beside it.
            keywords = keywording::typed_before(catalog, text);
            keywords.push_back(result.choice.path);
            break;
        case OfferChoice::Kind::Create: keywords = typed_keywords(catalog, text); break;
        case OfferChoice::Kind::None:
            if (!result.submitted_with_text) return;
            keywords = typed_keywords(catalog, text);
            break;
    }
    const auto done = scope.commands.run_for_user("photo.setMeta", json{{"addKeywords", keywords}});
    // On failure the text stays in the field, so nothing typed is lost.
    if (!done) return;
    text.clear();
    kit::end_text_edit(text_field::field_id(KEYWORD_FIELD));
    // After a choice in the list the user goes on typing in the field.
    if (!result.submitted_with_text) ctx.insert_temp(kit::Id::of(KW_BEGIN), ctx.pass());
}

}  // namespace

// The piece being typed, after the last comma: "sky, bi" gives "bi", "sky" gives "sky" and "sky,"
// gives an empty token.
std::string keyword_token(std::string_view text) {
    const auto comma = text.rfind(',');
    return std::string(base::trim_white(comma == std::string_view::npos ? text : text.substr(comma + 1)));
}

// Splits at every comma and passes each piece on untrimmed; pieces for which typed_keyword finds
// no path are dropped, and duplicates stay. For "sky," the second round starts at 4, the text's
// length, where substr still gives an empty piece.
std::vector<std::string> typed_keywords(const catalog::Catalog& catalog, std::string_view text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (true) {
        const auto comma = text.find(',', from);
        const auto piece = text.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
        if (auto path = catalog::keywords::typed_keyword(catalog, piece); !path.empty()) out.push_back(std::move(path));
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    return out;
}

std::vector<std::string> shared_paths(std::span<const keywording::Chip> chips) {
    std::vector<std::string> out;
    for (const auto& c : chips)
        if (c.count >= c.total) out.push_back(c.name);
    return out;
}

void keywording(const keywording::ChipsScope& scope, kit::Ui& ui) {
    kit::Context& ctx = ui.ctx();
    const kit::Id input_id = kit::Id::of(KW_INPUT);
    std::string text = ctx.get_temp<std::string>(input_id) ? *ctx.get_temp<std::string>(input_id) : std::string();
    const auto ids = scope.session.selected();
    const auto chips = scope.caches.keyword_chips(scope.session.library.catalog, ids);
    // Copied before any command runs, so a keyword added in this pass affects the offers and
    // suggestions only from the next one.
    const std::vector<std::string> shared = shared_paths(*chips);

    const FieldResult result = keyword_field(scope, ui, text, shared);
    add_keywords(scope, ctx, text, result);
    // Must follow add_keywords, which empties `text` on success; stored earlier, the old text
    // would come back in the next pass.
    ctx.insert_temp(input_id, std::move(text));

    ui.add_space(8);
    keywording::view_switch(scope, ui);
    ui.add_space(4);
    keywording::scope(scope, ui, ids);
    if (scope.state.keywording_view == state::KeywordingView::Keywords)
        keywording::chip_row(scope, ui, ids);
    else
        keywording::names_row(scope, ui);
    ui.add_space(10);
    keyword_set(scope, ui);
    ui.add_space(8);
    painter_row(scope, ui);
    ui.add_space(10);
    suggestions_row(scope, ui, shared);
}

}  // namespace zorva::ui::panels::right
