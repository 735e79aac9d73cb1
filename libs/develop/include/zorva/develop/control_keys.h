#pragma once
// Reading and writing one develop setting by its control key: a plain key of the control
// table ("light.exposure") or an indexed key of a per-entry template
// ("pointColor.2.hueShift", "redEye.0.darken"). Unknown and malformed keys are not
// errors here: lookups give nothing and `set` returns false.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/develop/controls.h"
#include "zorva/develop/document.h"

namespace zorva::develop::controls {

using settings::DevelopSettings;

struct IndexedKey {
    std::string_view prefix;
    std::uint64_t index;
    std::string_view field;  // may hold further dots
};

// The row governing a key: a plain row, or for an indexed key its template, whether or
// not the document has that entry.
const ControlSpec* find(std::string_view key);
// "prefix.index.field", the index an optional "+" and decimal digits that fit 64 bits.
std::optional<IndexedKey> split_indexed(std::string_view key);
// The number an indexed key names in the document, if that entry and field exist.
double* indexed_field(DevelopSettings& doc, std::string_view key);
// Every indexed key the document has, grouped by template in table order.
std::vector<std::pair<std::string, const ControlSpec*>> indexed_instances(const DevelopSettings& doc);

// The stored value, unclamped.
std::optional<double> get(const DevelopSettings& doc, std::string_view key);
// Stores the value brought into the row's range; false when the key names no field.
bool set(DevelopSettings& doc, std::string_view key, double value);
// Every plain control stored again through its row's range, as `set` would store it.
void set_plain_in_range(DevelopSettings& doc);
// Every control, per-entry ones included, brought into its row's range.
void clamp_all(DevelopSettings& doc);

}  // namespace zorva::develop::controls
