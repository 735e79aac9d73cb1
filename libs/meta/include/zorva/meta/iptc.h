#pragma once
// IPTC-IIM datasets (the legacy press metadata) into the metadata record: object name,
// keywords, by-line, copyright notice, caption and creation date and time.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "zorva/meta/metadata.h"

namespace zorva::meta::iptc {

// A bare dataset stream → a record with only those fields. Never fails: a damaged dataset
// ends the scan and keeps what came before.
Metadata parse_iptc(std::span<const std::uint8_t> bytes);

// The length of the whole datasets `bytes` starts with: where a reader of it stops. A block
// of IPTC records is read as the concatenation of these runs, so that one record's padding or
// damage never hides the records after it.
std::size_t datasets_length(std::span<const std::uint8_t> bytes);

// One dataset's text: UTF-8 when it is valid UTF-8 (trailing NULs dropped); else UTF-8
// with replacements when the stream declared UTF-8; else Windows-1252 (ISO 8859-1 with
// printable characters at 0x80 to 0x9F). Trimmed.
std::string decode(std::span<const std::uint8_t> data, bool utf8);

}  // namespace zorva::meta::iptc
