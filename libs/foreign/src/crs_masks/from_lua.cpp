/*
 * Converts a Lua value, recursively, into an XMP value: scalars become text, which text, number
 * and flag can read, and tables become structures or arrays.
 */
#include "zorva/foreign/crs_masks.h"

namespace zorva::foreign::crs_masks {

meta::xmp::XmpValue from_lua(const foreign::Lua& value) {
    using meta::xmp::XmpValue;
    switch (value.kind()) {
        case foreign::Lua::Kind::Nil: return XmpValue(std::string());
        case foreign::Lua::Kind::Bool: return XmpValue(std::string(*value.as_bool() ? "true" : "false"));
        case foreign::Lua::Kind::Number: return XmpValue(foreign::lua_number_text(*value.as_number()));
        case foreign::Lua::Kind::Str: return XmpValue(*value.as_str());
        case foreign::Lua::Kind::Table: break;
    }
    const auto& table = *value.as_table();
    // Any named entry makes the table a structure and drops its positional items; an empty table
    // becomes an empty array. Keys gain the crs: prefix that the field readers ask for.
    if (!table.entries.empty()) {
        XmpValue::Struct fields;
        // Of two entries with the same key the later one wins; the positional part has no name.
        for (const auto& [key, entry] : table.entries) fields.insert_or_assign("crs:" + key, from_lua(entry));
        return XmpValue(std::move(fields));
    }
    XmpValue::Array items;
    items.reserve(table.items.size());
    for (const auto& item : table.items) items.push_back(from_lua(item));
    return XmpValue(std::move(items));
}

}  // namespace zorva::foreign::crs_masks
