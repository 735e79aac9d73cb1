#pragma once
// The rule fields as numbers, in the order of the field table, for switching on them.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zorva::catalog::rules {

enum class FieldId : std::uint8_t {
    Rating, Flag, Label, Text, Album, VirtualCopy, CopyName, Stacked, FileName, Extension, FilePath, Kind,
    Format, Duration, CaptureDate, ImportDate, EditDate, Keywords, KeywordCount, Person, PersonCount, Title,
    Caption, AltText, Creator, Copyright, CopyrightStatus, Camera, Lens, FocalLength, Aperture, ShutterSpeed,
    Iso, Location, City, State, Country, HasGps, LongEdge, ShortEdge, Aspect, Megapixels, Edited, Cropped,
    Treatment, Sharpness, BestOfGroup,
};

// None for a key not in the field table.
std::optional<FieldId> field_id(std::string_view key);

}  // namespace zorva::catalog::rules
