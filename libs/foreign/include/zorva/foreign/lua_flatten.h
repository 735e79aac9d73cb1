#pragma once
// Lightroom's develop settings (a template preset's text, a catalog's settings table) in the
// two shapes the Camera Raw conversion reads an XMP packet in: the flat "crs:" map and the
// structured correction lists.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/foreign/lua_settings.h"
#include "zorva/meta/xmp_tree.h"

#include "zorva/base/error.h"

namespace zorva::foreign {

struct Flattened {
    meta::xmp::PropertyMap props;
    meta::xmp::ValueMap values;  // only the four correction lists
};

struct TemplateProps {
    std::optional<std::string> title;
    Flattened settings;
};

// A Lightroom localisation key "$$$/Key=Default" as its default text ("$$$/Key" as the key);
// any other text as it is.
std::string delocalize(std::string_view text);

// The keyed entries of a settings table, each as "crs:" + key ("Look" field by field as
// "crs:Look/crs:" + field); "no develop settings in this template" for anything but a table.
std::expected<Flattened, base::ErrorCause> lua_settings_props(const Lua& settings);

// A template preset's title and its value.settings flattened; the Lua reader's errors as
// they are, "no develop settings in this template" without value.settings.
std::expected<TemplateProps, base::ErrorCause> lrtemplate_props(std::string_view text);

}  // namespace zorva::foreign
