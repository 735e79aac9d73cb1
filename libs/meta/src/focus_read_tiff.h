#pragma once
// The TIFF path of the budgeted header read: directories fetched page by page into a
// lazily committed image of the file, then the EXIF reader over that image.

#include <expected>
#include <optional>
#include <span>

#include "zorva/meta/focus_read.h"

namespace zorva::meta::focus_read::detail {

std::expected<std::optional<focus::FocusPoint>, IoError> tiff_path(Reader& reader, std::span<const std::uint8_t> head,
                                                                    tiff::ByteOrder order);

}  // namespace zorva::meta::focus_read::detail
