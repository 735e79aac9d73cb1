#include "zorva/lensdb/error.h"

namespace zorva::lensdb {

std::string Error::display() const {
    switch (kind) {
        case Kind::Io: return "lens database: " + message;
        case Kind::Xml: return "lens database: invalid XML: " + message;
        case Kind::TooLarge: return "lens database: file too large or too deeply nested";
    }
    return {};
}

}  // namespace zorva::lensdb
