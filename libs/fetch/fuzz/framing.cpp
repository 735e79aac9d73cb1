// libFuzzer over the response reader: the status line and header block, the body framing and
// the length, chunked (sizes, extensions, trailers) and until-close bodies, from memory. The
// first byte picks how many bytes each read of the stream gives and whether its end counts as
// cut short; the rest is the response. Also the Content-Range and address readers over the
// same bytes, and the redirect join of a Location field.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "zorva/fetch/download.h"
#include "zorva/fetch/http/framing.h"
#include "zorva/fetch/http/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorva::fetch;
    if (size == 0) return 0;
    const std::size_t step = 1 + (data[0] & 0x7F) * 97;
    const bool cut = (data[0] & 0x80) != 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    (void)parse_content_range(bytes.substr(0, 256));
    if (const auto url = http::Url::parse(bytes.substr(0, 20'000))) {
        (void)url->display();
        (void)url->host_header();
    }

    const http::RequestControl control;
    http::Conn conn(std::make_unique<http::MemorySource>(bytes, step, cut));
    const auto head = http::read_head(conn, control);
    if (!head) return 0;
    if (const auto location = http::find_header(head->headers, "location")) {
        static const http::Url base = *http::Url::parse("https://h:8443/a/b?q");
        if (const auto next = http::Url::join(base, *location)) (void)next->display();
    }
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
