#include "zorva/codecs/error.h"

namespace zorva::codecs {

namespace {

struct Text {
    std::string operator()(const Error::Unrecognised&) const { return "unrecognised image format"; }
    std::string operator()(const Error::Unsupported& e) const {
        return std::string(sniff::name(e.format)) + " decoding is not supported: " + e.reason;
    }
    std::string operator()(const Error::Malformed& e) const {
        return "malformed " + std::string(sniff::name(e.format)) + " data: " + e.detail;
    }
    std::string operator()(const Error::TooLarge& e) const {
        return "image too large: " + std::to_string(e.width) + "\u00D7" + std::to_string(e.height);
    }
    std::string operator()(const Error::Encode& e) const { return "encode error: " + e.message; }
};

}  // namespace

std::string Error::message() const { return std::visit(Text{}, value); }

}  // namespace zorva::codecs
