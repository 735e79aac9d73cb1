#pragma once
// The one XMP packet this program writes, into sidecars, DNG files and exported images. Its
// bytes are fixed: the packet is put together as text, not through an XML writer, and the
// sidecar merge relies on its shape.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "zorva/meta/metadata.h"

namespace zorva::meta::xmp {

// (name, text) pairs written as simple properties of our own namespace, in order. A name
// must be ASCII letters, digits and underscores, not starting with a digit; others are skipped.
using ExtraProperties = std::span<const std::pair<std::string_view, std::string_view>>;

std::string write_xmp_bn(const Metadata& meta, ExtraProperties extra);

// With the develop settings (JSON text) as "bn:settings" when given.
std::string write_xmp(const Metadata& meta, std::optional<std::string_view> settings);

// Without the characters XML cannot carry: controls other than TAB, LF and CR, U+FFFE and
// U+FFFF (invalid UTF-8 is first replaced by U+FFFD).
std::string xml_safe(std::string_view text);

}  // namespace zorva::meta::xmp
