/*
 * Builds the error texts: message() puts the database prefix before cause(), so an Xml error with
 * detail "x" reads "lens database: invalid XML: x".
 */
#include "zorva/lensdb/error.h"

namespace zorva::lensdb {

Error Error::from_errno(int err, std::string detail) { return io(std::move(detail), base::kind_of_errno(err)); }

std::string Error::cause() const {
    switch (reason_) {
        case Kind::Io: return detail_;
        case Kind::Xml: return "invalid XML: " + detail_;
        case Kind::TooLarge: return "file too large or too deeply nested";
    }
    // Reached only if reason_ holds no declared Kind.
    return {};
}

std::string Error::message() const { return "lens database: " + cause(); }

}  // namespace zorva::lensdb
