// libFuzzer over the denoised-picture readers: the front from memory, then the file's header,
// currency, whole reads at scales 1 and 3 and a window read, through a file in memory.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "zorva/denoise_core/product/product.h"

namespace {

namespace product = zorva::denoise_core::product;

class MemoryReader final : public product::ByteReader {
public:
    MemoryReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    product::Result<void> read_exact(std::span<std::uint8_t> into) override {
        // at_ never passes size_, so the subtraction can't wrap: with 10 bytes and at_ at 8, a
        // request for 2 passes and one for 3 fails, leaving at_ unmoved.
        if (into.size() > size_ - at_) return std::unexpected(product::ProductError::io("the bytes end early"));
        std::memcpy(into.data(), data_ + at_, into.size());
        at_ += into.size();
        return {};
    }

private:
    const std::uint8_t* data_;
    std::size_t size_, at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryReader reader(data, size);
    const auto start = product::read_start(reader);
    if (!start) return 0;
    const int fd = ::memfd_create("bndn", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        // Opening this path starts again at the first byte, though the write left fd at the end;
        // it names the memory file only while fd stays open.
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        // Taken from the input's own header, so the key check doesn't turn the reads away.
        const std::string& key = start->header.key;
        (void)product::read_header_at(path);
        (void)product::is_current(path, key);
        // At scale 3 a side of 7 gives 3 output pixels, the last averaged over a single column or
        // row.
        for (const std::uint64_t scale : {1, 3}) (void)product::read(path, key, scale);
        (void)product::read_window(path, key, product::Window{1, 1, 5, 9}, 2);
    }
    ::close(fd);
    return 0;
}
