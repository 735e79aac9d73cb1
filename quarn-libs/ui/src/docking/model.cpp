/*
 * Holds the parts of the docking model that do not depend on the id type: a text for each error
 * and the checks on rectangles, split sizes and heights, which turn down NaN and infinity. The
 * model's templates are instantiated here for string ids.
 */
#include "quarn/ui/docking/model_workings.h"

#include <cmath>

namespace quarn::ui::docking::model {

std::string_view message(DockError e) {
    switch (e) {
        case DockError::TooLarge: return "docking layout exceeds its size or depth limit";
        case DockError::DuplicatePanel: return "panel occurs in more than one docking location";
        case DockError::SourceMissing: return "source panel is not present in the docking layout";
        case DockError::DestinationMissing: return "docking destination is no longer present";
        case DockError::ActiveOutOfBounds: return "active docking tab is out of bounds";
        case DockError::BadGeometry: return "docking geometry is not finite and bounded";
        case DockError::UnsupportedPlacement: return "docking destination does not support this placement";
        case DockError::NotPermitted: return "this panel does not allow the requested docking operation";
    }
    // Reached only by a value that no case handles; without a default, the compiler can warn of an
    // enumerator left out.
    return "unknown docking error";
}

bool valid_rect(float x, float y, float width, float height) {
    const auto coordinate = [](float v) { return std::isfinite(v) && std::fabs(v) <= MAX_EXTENT; };
    // A coordinate may be negative or 0, but an extent must be above 0, so an empty rectangle is
    // invalid.
    const auto extent = [](float v) { return std::isfinite(v) && v <= MAX_EXTENT && v > 0; };
    return coordinate(x) && coordinate(y) && extent(width) && extent(height);
}

bool valid_size(SplitSize size) {
    // Negative zero is not below 0.
    if (!std::isfinite(size.value) || size.value < 0) return false;
    // 1.5 is turned down as a ratio, while a fixed size may go up to MAX_EXTENT.
    return size.value <= (size.kind == SizeKind::Ratio ? 1.0f : MAX_EXTENT);
}

bool valid_height(std::optional<float> height) {
    return !height || (std::isfinite(*height) && *height >= 0 && *height <= MAX_EXTENT);
}

template struct Layout<std::string>;
template struct Tree<std::string>;

}  // namespace quarn::ui::docking::model
