// The model library's error texts.

#include "zorva/segment/error.h"

#include "zorva/base/overloaded.h"

namespace zorva::segment {

// The visitor picks the wording by the kind of error held. A new kind needs its own handler here,
// or the call stops compiling. Tensor errors pass their own text through unchanged.
std::string Error::text() const {
    return std::visit(base::Overloaded{
                          [](const Model& m) { return "SAM 3 model: " + m.message; },
                          [](const MissingFiles& m) {
                              return "SAM 3 model files not found in " + m.folder.string() +
                                     " (expected model.safetensors, vocab.json, merges.txt)";
                          },
                          [](const Tensor& t) { return t.error.text(); },
                      },
                      kind_);
}

}  // namespace zorva::segment
