#pragma once
// The JSON forms of the workspace's layout records for the application's panel ids, compiled
// once in src/docking/instances.cpp, and the start-up reading of the "docking" member.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quarn/ui/docking/json.h"
#include "zorva/ui/docking/docking.h"

namespace zorva::json {
extern template struct Codec<quarn::ui::docking::model::Node<ui::docking::Panel>>;
extern template struct Codec<quarn::ui::docking::model::Placement<ui::docking::Panel>>;
extern template struct Codec<quarn::ui::docking::model::Action<ui::docking::Panel>>;
extern template struct Codec<quarn::ui::docking::model::Layout<ui::docking::Panel>>;
extern template struct Codec<quarn::ui::docking::model::Location<ui::docking::Panel>>;
extern template struct Codec<quarn::ui::docking::model::StackEntry<ui::docking::Panel>>;
extern template struct Codec<quarn::ui::docking::model::Floating<ui::docking::Panel>>;
}  // namespace zorva::json

namespace zorva::ui::docking {

// The "docking" member of a whole ui.json text, read strictly (a member given twice anywhere in
// it is refused) to the file's nesting cap; none when it is missing or null.
std::expected<std::optional<Workspace>, std::string> read_docking_member(std::string_view file_text);

// A dock action in its JSON form, and back.
std::expected<Action, std::string> read_action(const nlohmann::json& value);
nlohmann::json action_value(const Action& action);
nlohmann::json workspace_value(const Workspace& workspace);

}  // namespace zorva::ui::docking
