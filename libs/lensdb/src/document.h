#pragma once
// Reading a document whose bytes are known to be well-formed UTF-8 (a folder load has made
// them so), without checking them again.

#include <expected>
#include <string_view>

#include "zorva/lensdb/lensdb.h"
#include "zorva/lensdb/xml.h"

namespace zorva::lensdb {

namespace xml {
std::expected<Node, Error> parse_document(std::string_view bytes, bool valid_utf8);
}

std::expected<LensDb, Error> read_document(std::string_view bytes, bool valid_utf8);

}  // namespace zorva::lensdb
