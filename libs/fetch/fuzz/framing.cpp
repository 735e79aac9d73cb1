// libFuzzer over the response reader: the status line and header block, the body framing and
// the length, chunked (sizes, extensions, trailers) and until-close bodies, from memory. The
// first byte picks how many bytes each read of the stream gives and whether its end counts as
// cut short; the rest is the response. Also the Content-Range reader over the same bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "zorva/fetch/download.h"
#include "zorva/fetch/http/framing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorva::fetch;
    if (size == 0) return 0;
    const std::size_t step = 1 + (data[0] & 0x7F) * 97;
    const bool cut = (data[0] & 0x80) != 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    (void)parse_content_range(bytes.substr(0, 256));

    const http::RequestControl control;
    http::Conn conn(std::make_unique<http::MemorySource>(bytes, step, cut));
    const auto head = http::read_head(conn, control);
    if (!head) return 0;
    (void)http::find_header(head->headers, "location");
    auto body = http::Body::of(*head);
    if (!body) return 0;
    std::vector<std::uint8_t> buffer(4099);
    for (std::size_t total = 0; total <= bytes.size();) {
        const auto got = body->read(conn, buffer, control);
        if (!got || *got == 0) break;
        total += *got;
    }
    return 0;
}
