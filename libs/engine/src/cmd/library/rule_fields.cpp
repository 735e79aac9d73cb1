// "album.ruleFields": the smart-album rule fields as the rule editor builds its menus from
// them.

#include <nlohmann/json.hpp>

#include "library.h"
#include "zorva/catalog/rules/fields.h"

namespace zorva::engine::cmd::library {

// Turns the catalog's table of rule fields into a JSON array, one object per field in the table's
// order. Each object carries the operators of the field's kind, and a choice field also gets its
// choices and their labels. It reads nothing from the session, so the answer is the same whichever
// library is open.
nlohmann::json rule_fields_json() {
    using Json = nlohmann::json;
    namespace rules = catalog::rules;
    Json out = Json::array();
    for (const auto& field : rules::fields()) {
        Json ops = Json::array();
        for (const auto& op : field.kind.ops()) ops.push_back(Json{{"op", op.key}, {"label", op.label}});
        const auto group = rules::field_group(field.key);
        Json entry{{"field", field.key},
                   {"label", field.label},
                   {"kind", field.kind.name()},
                   {"group", group ? Json(*group) : Json(nullptr)},
                   {"ops", std::move(ops)}};
        if (field.kind.tag() == rules::Kind::Choice) {
            // The array keeps the order of the choices; the label object is sorted by key, so a
            // menu must take its order from `choices`.
            Json choices = Json::array();
            Json labels = Json::object();
            for (const auto& choice : field.kind.choices()) {
                choices.push_back(choice.key);
                labels[std::string(choice.key)] = choice.label;  // a repeated id keeps the last label
            }
            entry["choices"] = std::move(choices);
            entry["choiceLabels"] = std::move(labels);
        }
        out.push_back(std::move(entry));
    }
    return out;
}

// Both parameters are unnamed because the command ignores them.
Outcome album_rule_fields(Session&, const nlohmann::json&) { return rule_fields_json(); }

}  // namespace zorva::engine::cmd::library
