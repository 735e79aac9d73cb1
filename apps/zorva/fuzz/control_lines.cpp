// libFuzzer target over the control channel's line reader: any bytes as one line. Every line
// is blank, a request or a rejection; a request carries a method text and object params, its
// id and params write back as JSON, and a rejection's error line is a JSON object.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zorva/app/control_server.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace cs = zorva::control_server;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // A small line limit, so that the fuzzer reaches it.
    const auto line = cs::read_line(bytes, 4096);
    if (const auto* request = std::get_if<cs::Request>(&line)) {
        check(size <= 4096);
        (void)request->id.dump();
        (void)request->params.dump();
    } else if (const auto* rejected = std::get_if<cs::Rejected>(&line)) {
        const auto reply = nlohmann::json::parse(cs::error_line(rejected->error));
        check(reply.is_object() && reply["ok"] == false && reply["error"].is_string());
    } else {
        check(bytes.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos);
    }
    return 0;
}
