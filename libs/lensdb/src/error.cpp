#include "zorva/lensdb/error.h"

namespace zorva::lensdb {

Error Error::from_errno(int err, std::string detail) { return io(std::move(detail), base::kind_of_errno(err)); }

std::string Error::message() const {
    switch (reason_) {
        case Kind::Io: return "lens database: " + detail_;
        case Kind::Xml: return "lens database: invalid XML: " + detail_;
        case Kind::TooLarge: return "lens database: file too large or too deeply nested";
    }
    return {};
}

}  // namespace zorva::lensdb
