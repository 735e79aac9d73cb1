#pragma once
// The guard of the library's entry points: a failed allocation is a limit exceeded, any other
// exception an internal error; neither leaves the library.

#include <string>
#include <string_view>

#include "zorva/base/guard.h"
#include "zorva/raw/error.h"

namespace zorva::raw {

template <class Body>
auto guarded(Body&& body) -> decltype(body()) {
    return base::guarded(body, [](base::ErrorKind kind, std::string_view what) {
        return kind == base::ErrorKind::TooLarge ? RawError::limit(std::string(what))
                                                 : RawError::internal(what.empty() ? "unknown exception" : std::string(what));
    });
}

}  // namespace zorva::raw
