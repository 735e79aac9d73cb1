// libFuzzer over what the remote client reads from a server: reply header lines one after
// another, each answer's payload by its stated size, inflated and decoded as an 8-cell tile.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zorva/denoise/remote_wire.h"

namespace {

namespace wire = zorva::denoise::remote::wire;

class MemoryLink final : public wire::Link {
public:
    MemoryLink(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::expected<std::size_t, std::string> read(std::span<std::uint8_t> into) override {
        // Small pieces, so that lines and payloads straddle the reader's buffer.
        const std::size_t n = std::min({into.size(), size_ - at_, std::size_t{3000}});
        std::memcpy(into.data(), data_ + at_, n);
        at_ += n;
        return n;
    }
    std::expected<void, std::string> write(std::span<const std::uint8_t>) override { return {}; }

private:
    const std::uint8_t* data_;
    std::size_t size_, at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t VALUES = 12 * 8 * 8;
    wire::Connection connection(std::make_unique<MemoryLink>(data, size));
    for (;;) {
        auto header = wire::reply(connection);
        if (!header) return 0;
        const auto bytes = header->find("bytes");
        if (bytes == header->end() || !bytes->is_number_unsigned()) continue;
        const std::uint64_t n = bytes->get<std::uint64_t>();
        if (n > 2 * VALUES + 4096) continue;
        std::vector<std::uint8_t> payload(n);
        if (!connection.read_exact(payload)) return 0;
        (void)wire::unpack(payload, VALUES);
    }
}
