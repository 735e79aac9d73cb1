/*
 * Creates photo records, defines their copies and moves, and marks photos that have only a
 * preview. Such a mark is stored with the program version that made it, taken from the text set at
 * build time.
 */
#include "zorva/catalog/model/photo.h"

#include <utility>

#ifndef ZORVA_VERSION_TEXT
#error "ZORVA_VERSION_TEXT must name the program version"
#endif

namespace zorva::catalog::model {

Photo::Photo(const Photo&) = default;
Photo::Photo(Photo&&) noexcept = default;
Photo& Photo::operator=(const Photo&) = default;
Photo& Photo::operator=(Photo&&) noexcept = default;
Photo::~Photo() = default;

Photo Photo::create(PhotoId id, Source source, std::string file_name, std::string format, std::uint32_t width,
                    std::uint32_t height, std::string imported) {
    // Fields that aren't passed in keep the defaults of an empty Photo.
    Photo p;
    p.id = id;
    p.source = std::move(source);
    p.file_name = std::move(file_name);
    p.format = std::move(format);
    p.width = width;
    p.height = height;
    p.imported = std::move(imported);
    return p;
}

// The reason and its stamp change together: a reason records the current version, and nullopt
// clears the reason and leaves the stamp empty.
void Photo::set_preview_only(std::optional<std::string> reason) {
    preview_checked = preview_stamp(reason);
    preview_only = std::move(reason);
}

std::string_view version_stamp() { return ZORVA_VERSION_TEXT; }

std::string preview_stamp(const std::optional<std::string>& reason) {
    return reason ? std::string(version_stamp()) : std::string();
}

}  // namespace zorva::catalog::model
