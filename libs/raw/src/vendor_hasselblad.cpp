// CFA TIFFs (Hasselblad's among them) through the DNG reader. Hasselblad keeps the colour tags
// of some files in a small TIFF of its own inside IFD0's tag 50459.
#include "zorva/raw/dng.h"
#include "zorva/raw/vendor.h"

namespace zorva::raw::vendor::hasselblad {
namespace {

constexpr std::size_t EMBEDDED_MAX = 1'048'576;

// The colour tags of the embedded TIFF's first IFD; none unless it holds a colour matrix.
std::optional<ColorData> embedded_color(Bytes bytes) {
    const auto outer = tiff::Tiff::parse(bytes);
    if (!outer || outer->ifds.empty()) return std::nullopt;
    const auto inner_bytes = outer->ifds.front().bytes(50459);
    if (!inner_bytes || inner_bytes->empty() || inner_bytes->size() > EMBEDDED_MAX) return std::nullopt;
    const auto inner = tiff::Tiff::parse(*inner_bytes);
    if (!inner || inner->ifds.empty()) return std::nullopt;
    const tiff::Ifd& ifd = inner->ifds.front();
    ColorData c = dng::color_data(ifd, ifd, inner->order);
    if (!c.color_matrix1 && !c.color_matrix2) return std::nullopt;
    return c;
}

// Fills what the file's own tags left out: the matrices with their illuminants as one group
// (they only mean something together), and the white balance when absent.
void complete(ColorData& own, ColorData from) {
    if (own.color_matrix1 || own.color_matrix2) return;
    own.color_matrix1 = from.color_matrix1;
    own.color_matrix2 = from.color_matrix2;
    own.forward_matrix1 = from.forward_matrix1;
    own.forward_matrix2 = from.forward_matrix2;
    own.camera_calibration1 = from.camera_calibration1;
    own.camera_calibration2 = from.camera_calibration2;
    own.calibration_illuminant1 = from.calibration_illuminant1;
    own.calibration_illuminant2 = from.calibration_illuminant2;
    if (!own.analog_balance) own.analog_balance = from.analog_balance;
    if (!own.as_shot_neutral && !own.as_shot_xy) {
        own.as_shot_neutral = from.as_shot_neutral;
        own.as_shot_xy = from.as_shot_xy;
    }
}

}  // namespace

Decoded decode(Bytes bytes, bool metadata_only, std::uint64_t max_bytes) {
    auto img = dng::decode_as(bytes, metadata_only, RawFormat::CfaTiff, max_bytes);
    if (!img || img->color.color_matrix1 || img->color.color_matrix2) return img;
    if (auto c = embedded_color(bytes)) complete(img->color, std::move(*c));
    return img;
}

}  // namespace zorva::raw::vendor::hasselblad
