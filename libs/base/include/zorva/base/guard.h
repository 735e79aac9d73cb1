#pragma once
// The one guard at a library's front door: an exception that would leave the library becomes
// its own error value. A failed allocation (std::bad_alloc, or a size a container cannot
// hold) is too large; anything else is internal, a fault of this program.
//
//   return base::guarded([&] { return decode_unguarded(bytes); },
//                        [](base::ErrorKind kind, std::string_view what) { return Error::...; });

#include <expected>
#include <new>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>

#include "zorva/base/error.h"

namespace zorva::base {

// The kind and text an escaped exception stands for (no text for one that is not a
// std::exception); call it inside a catch block.
std::pair<ErrorKind, std::string_view> current_exception_kind() noexcept;

// Runs `body` (which returns a std::expected); an exception escaping it becomes
// std::unexpected(fail(kind, what)).
template <class Body, class Fail>
auto guarded(Body&& body, Fail&& fail) -> std::invoke_result_t<Body&> {
    using Result = std::invoke_result_t<Body&>;
    try {
        return body();
    } catch (...) {
        const auto [kind, what] = current_exception_kind();
        return Result(std::unexpect, fail(kind, what));
    }
}

}  // namespace zorva::base
