// Names under a weight view.

#include "zorva/tensor/weight_view.h"

namespace zorva::tensor {

// The new prefix comes from path(), so pushing "a" and then "b" gives "a.b", while this view keeps
// its own prefix.
WeightView WeightView::push(std::string_view segment) const {
    WeightView narrower = *this;
    narrower.prefix_ = path(segment);
    return narrower;
}

std::string WeightView::path(std::string_view name) const {
    if (prefix_.empty()) return std::string(name);
    std::string full = prefix_;
    full += '.';
    full += name;
    return full;
}

}  // namespace zorva::tensor
