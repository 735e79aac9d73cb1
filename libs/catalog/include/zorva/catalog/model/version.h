#pragma once
// Past states of a photo's develop settings: named versions the user can return to, and
// the steps of its develop history. Copying a record shares its document.
//
// JSON: a version is "name", "created", "settings" (required) and "auto" (false when
// missing), its positional form three or four values; a history step is "label" and
// "settings", both required.

#include <string>
#include <type_traits>

#include "zorva/catalog/model/record_json.h"
#include "zorva/catalog/model/shared_settings.h"
#include "zorva/json/describe.h"

namespace zorva::catalog::model {

struct Version {
    std::string name;
    std::string created;  // UTC, "2026-09-28T09:30:00"
    SharedSettings settings;
    bool automatic = false;  // made by the session when the user left an edited photo

    friend bool operator==(const Version&, const Version&) = default;
};

struct HistoryStep {
    std::string label;  // untranslated: "Exposure", "Preset: Vivid", "Restore Version 2"
    SharedSettings settings;

    friend bool operator==(const HistoryStep&, const HistoryStep&) = default;
};

constexpr auto json_record(std::type_identity<Version>) {
    return json::record("Version", json::field("name", &Version::name).required(),
                        json::field("created", &Version::created).required(),
                        json::field("settings", &Version::settings).required(),
                        json::field("auto", &Version::automatic))
        .positional_minimum(3);  // the positional form may leave off "auto"
}

constexpr auto json_record(std::type_identity<HistoryStep>) {
    return json::record("HistoryStep", json::field("label", &HistoryStep::label).required(),
                        json::field("settings", &HistoryStep::settings).required());
}

}  // namespace zorva::catalog::model

