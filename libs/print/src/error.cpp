/*
 * Prints a PrintError through base::ErrorCause, from its kind and message.
 */
#include "zorva/print/error.h"

#include <ostream>

namespace zorva::print {

std::ostream& operator<<(std::ostream& out, const PrintError& error) {
    return out << base::ErrorCause{error.kind(), error.message()};
}

}  // namespace zorva::print
