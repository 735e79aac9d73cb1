#pragma once
// Byte-level fixtures: TIFF streams from builders, JPEG files from segments, PNG and WebP
// files from chunks, big-endian numbers.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/tiff/writer.h"

namespace zorva::meta::testing {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text);
void append(Bytes& out, std::string_view text);
void append(Bytes& out, const Bytes& more);
void put_be16(Bytes& out, std::uint32_t v);
void put_be32(Bytes& out, std::uint32_t v);
void put_le32(Bytes& out, std::uint32_t v);

tiff::Value ascii(std::string text);
tiff::Value shorts(std::vector<std::uint16_t> v);
tiff::Value rationals(std::vector<std::pair<std::uint32_t, std::uint32_t>> v);
tiff::Value undefined(const Bytes& b);

// IFD0 written as one TIFF stream.
Bytes tiff_stream(const tiff::IfdBuilder& ifd0, tiff::ByteOrder order = tiff::ByteOrder::Little);

// A JPEG: SOI, the segments (marker, payload), then SOS and EOI.
Bytes jpeg(const std::vector<std::pair<std::uint8_t, Bytes>>& segments);
// An APP1 EXIF payload: "Exif\0\0" and the stream.
Bytes exif_payload(const Bytes& tiff);

// PNG signature, the chunks (type, data) with zero CRCs, IEND.
Bytes png(const std::vector<std::pair<std::string, Bytes>>& chunks);
// RIFF WEBP with the chunks (fourcc, data), odd sizes padded.
Bytes webp(const std::vector<std::pair<std::string, Bytes>>& chunks);

}  // namespace zorva::meta::testing
