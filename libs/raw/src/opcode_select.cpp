// Which opcodes of a list the develop step applies.
#include "zorva/raw/opcode.h"

namespace zorva::raw::opcodes {

std::vector<std::reference_wrapper<const Opcode>> applied_ops(std::span<const Opcode> list) {
    std::vector<std::reference_wrapper<const Opcode>> out;
    // Set directly after an optional WarpRectilinear2: it replaces the warp that follows it.
    bool after_optional = false;
    for (const Opcode& op : list) {
        if (const auto* w2 = op.get_if<WarpRectilinear2>()) {
            out.emplace_back(op);
            after_optional = w2->optional;
        } else if (after_optional && (op.is<WarpRectilinear>() || op.is<WarpFisheye>())) {
            after_optional = false;
        } else {
            out.emplace_back(op);
            after_optional = false;
        }
    }
    return out;
}

}  // namespace zorva::raw::opcodes
