#pragma once
// The settings of a slideshow export, as the Export Slideshow dialog edits them.

namespace zorva::engine::slideshow_export {

struct ExportSettings {
    friend bool operator==(const ExportSettings&, const ExportSettings&) = default;
};

}  // namespace zorva::engine::slideshow_export
