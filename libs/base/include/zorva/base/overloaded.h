#pragma once
// One callable made of several lambdas, for std::visit over a variant's alternatives.

namespace zorva::base {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Spelled out: clang 16 does not deduce an aggregate's arguments from its initialisers.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace zorva::base
