// The dock library's layout workings and JSON codecs compiled for the application's panel ids.

#include "quarn/ui/docking/json_workings.h"
#include "quarn/ui/docking/model_workings.h"
#include "quarn/ui/docking/surface_workings.h"
#include "zorva/json/nested.h"
#include "zorva/json/record_codec.h"
#include "zorva/json/write.h"
#include "zorva/ui/docking/json.h"
#include "zorva/ui/state/nesting.h"

#include <nlohmann/json.hpp>

namespace quarn::ui::docking::model {
// Explicit instantiation emits code for each member whose definition is visible at this point, so
// the workings headers above have to stay included. A header that only declares these templates
// can then be used elsewhere and link against what is built here.
template struct Layout<zorva::ui::docking::Panel>;
template struct Tree<zorva::ui::docking::Panel>;
}  // namespace quarn::ui::docking::model

namespace quarn::ui::docking::surface {
using zorva::ui::docking::Panel;
// DockArea is not itself a template, so its member templates are instantiated one by one. Each
// signature has to match the template's declaration exactly, so a changed parameter there must be
// changed here too.
template DockOutput<Panel> DockArea::show_customized<Panel>(kit::Ui&, const model::Layout<Panel>&, const DockStyle&,
                                                            const TitleFn<Panel>&, const model::PermissionFn<Panel>&,
                                                            const LimitsFn<Panel>&, DockContent<Panel>&) const;
template bool DockArea::chrome_has_focus<Panel>(kit::Context&, const model::Layout<Panel>&) const;
}  // namespace quarn::ui::docking::surface

namespace zorva::json {
// These stand in zorva::json because an explicit instantiation has to be written in a namespace
// that encloses its template. From here ui::docking::Panel resolves to zorva::ui::docking::Panel.
template struct Codec<quarn::ui::docking::model::Node<ui::docking::Panel>>;
template struct Codec<quarn::ui::docking::model::Placement<ui::docking::Panel>>;
template struct Codec<quarn::ui::docking::model::Action<ui::docking::Panel>>;
template struct Codec<quarn::ui::docking::model::Layout<ui::docking::Panel>>;
template struct Codec<quarn::ui::docking::model::Location<ui::docking::Panel>>;
template struct Codec<quarn::ui::docking::model::StackEntry<ui::docking::Panel>>;
template struct Codec<quarn::ui::docking::model::Floating<ui::docking::Panel>>;
}  // namespace zorva::json

namespace zorva::ui::docking {

namespace {

// The one member of ui.json read on its own at start-up.
struct DockingMember {
    // Starts empty, so a read that never fills it comes back as no workspace rather than as an
    // error.
    std::optional<Workspace> docking;
};

// The argument carries no data; its type alone selects this overload for DockingMember.
constexpr auto json_record(std::type_identity<DockingMember>) {
    return zorva::json::record("ui.json", zorva::json::field("docking", &DockingMember::docking));
}

}  // namespace

std::expected<Workspace, std::string> Workspace::read(const nlohmann::json& value) {
    // It stands one level down in ui.json: the file's nesting cap holds for it too.
    auto read = zorva::json::from_value_nested<Workspace>(value, state::UI_JSON_MAX_DEPTH - 1);
    if (!read) return std::unexpected(read.error().message());
    return *read;
}

// Has three outcomes: an error text, an empty optional, or a workspace. The root's starting depth
// shifts the record layer's cap: with caps of 40 and 32, say, it starts at 1 - 8 = -7, and level
// 32 is then the fortieth.
std::expected<std::optional<Workspace>, std::string> read_docking_member(std::string_view file_text) {
    // A string_view promises nothing about the bytes after its end, so the text is copied and
    // given readable zero bytes there. The span still covers just the original length, and the
    // copy has to outlive the read.
    std::string padded(file_text);
    padded.append(zorva::json::TEXT_PADDING, '\0');
    zorva::json::TextReader reader;
    // A root that starts lower may nest that much deeper than the record layer's cap.
    const zorva::json::TextSpan span{std::string_view(padded.data(), file_text.size()),
                                     1 - (state::UI_JSON_MAX_DEPTH - zorva::json::MAX_DEPTH)};
    DockingMember out;
    auto r = reader.read(span, [&](zorva::json::Source& s) { return zorva::json::Codec<DockingMember>::read(s, out); });
    if (!r) return std::unexpected(r.error().message());
    // A member is not moved implicitly on return; without the move the whole workspace would be
    // copied.
    return std::move(out.docking);
}

// An action is the root of its own value, so it gets the full nesting cap, where Workspace::read
// gives up one level.
std::expected<Action, std::string> read_action(const nlohmann::json& value) {
    auto read = zorva::json::from_value_nested<Action>(value, state::UI_JSON_MAX_DEPTH);
    if (!read) return std::unexpected(read.error().message());
    return *read;
}

nlohmann::json action_value(const Action& action) { return zorva::json::to_value(action); }

nlohmann::json workspace_value(const Workspace& workspace) { return zorva::json::to_value(workspace); }

}  // namespace zorva::ui::docking
