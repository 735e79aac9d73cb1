/*
 * Picks a merge dialog's heading from its kind; a kind that is neither panorama reads as HDR.
 */
#include "zorva/ui/merge.h"

namespace zorva::ui::merge {

std::string_view MergeDialog::title() const {
    switch (kind) {
        case Kind::Panorama: return "Panorama Merge Preview";
        case Kind::HdrPanorama: return "HDR Panorama Merge Preview";
        case Kind::Hdr: break;
    }
    return "HDR Merge Preview";
}

}  // namespace zorva::ui::merge
