// The JSON form of a hue/saturation/value table. Tables come from camera profile files in
// the user's folder, so the tag limits apply here as they do to DNG tags: a table without hue
// divisions or with millions of entries is refused instead of being looked up out of range.
#include <string>

#include "zorva/json/read.h"
#include "zorva/json/record_codec.h"
#include "zorva/raw/hsv_table.h"

namespace zorva::raw::profile {

namespace {

// The table's members as they are read, before the limits are checked.
struct Form {
    std::size_t hue_divisions = 0;
    std::size_t sat_divisions = 0;
    std::size_t val_divisions = 0;
    std::vector<HsvEntry> data;
    bool srgb_value = false;
};

constexpr auto json_record(std::type_identity<Form>) {
    return json::record("HsvTable", json::field("hue_divisions", &Form::hue_divisions).required(),
                        json::field("sat_divisions", &Form::sat_divisions).required(),
                        json::field("val_divisions", &Form::val_divisions).required(),
                        json::field("data", &Form::data).required(),
                        json::field("srgb_value", &Form::srgb_value).required());
}

Form form_of(const HsvTable& t) { return {t.hue_divisions, t.sat_divisions, t.val_divisions, t.data, t.srgb_value}; }

std::string describe(const HsvTable& f) {
    return std::to_string(f.hue_divisions) + " x " + std::to_string(f.sat_divisions) + " x " +
           std::to_string(f.val_divisions) + " table with " + std::to_string(f.data.size()) + " entries";
}

}  // namespace

json::Result<HsvTable> hsv_table_from_json(std::string_view text) { return json::from_text<HsvTable>(text); }

json::Result<void> read_hsv_table_as_is(json::Source& s, HsvTable& out) {
    Form f;
    if (auto r = json::Codec<Form>::read(s, f); !r) return r;
    out = HsvTable{f.hue_divisions, f.sat_divisions, f.val_divisions, std::move(f.data), f.srgb_value};
    return {};
}

}  // namespace zorva::raw::profile

namespace zorva::json {

using zorva::raw::profile::HsvTable;

void Codec<HsvTable>::write(Writer& w, const HsvTable& t) {
    Codec<raw::profile::Form>::write(w, raw::profile::form_of(t));
}

Result<void> Codec<HsvTable>::read(Source& s, HsvTable& out) {
    HsvTable t;
    if (auto r = raw::profile::read_hsv_table_as_is(s, t); !r) return r;
    if (!t.within_limits()) {
        return fail(invalid_value(raw::profile::describe(t),
                                  "a hue/saturation table of 1-4096 hue, 2-4096 saturation and 1-4096 value "
                                  "divisions, at most 1048576 finite entries with scales of at least 0"));
    }
    out = std::move(t);
    return {};
}

}  // namespace zorva::json
