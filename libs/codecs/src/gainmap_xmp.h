// Shared by the gain-map metadata writers and the gain-map JPEG.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorva::codecs::gainmap::detail {

inline constexpr std::string_view ISO_URN = "urn:iso:std:iso:ts:21496:-1";
inline constexpr std::string_view NS_RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr std::string_view NS_HDRGM = "http://ns.adobe.com/hdr-gain-map/1.0/";
inline constexpr std::string_view NS_CONTAINER = "http://ns.google.com/photos/1.0/container/";
inline constexpr std::string_view NS_ITEM = "http://ns.google.com/photos/1.0/container/item/";
inline constexpr std::string_view NS_APDI = "http://ns.apple.com/pixeldatainfo/1.0/";
inline constexpr std::string_view NS_HDRGAINMAP = "http://ns.apple.com/HDRGainMap/1.0/";
inline constexpr std::string_view NS_HDRTONEMAP = "http://ns.apple.com/HDRToneMap/1.0/";

// The XMP packet header with the x:xmpmeta and rdf:RDF start tags, and their end.
std::string packet_head();
std::string packet_tail();

// Google's container description naming the primary and the gain map of that many bytes.
std::string container_description(std::size_t gain_map_length);

}  // namespace zorva::codecs::gainmap::detail
