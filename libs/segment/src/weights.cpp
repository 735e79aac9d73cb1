// Opening the weights file and reading its tensors.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <system_error>

#include "zorva/base/read_at.h"
#include "zorva/segment/weights.h"

namespace zorva::segment::weights {
namespace {

// Opens a safetensors file, parses its header once, and serves tensors by name with reads at file
// offsets. `Weights::open` checks the length prefix and header before handing the descriptor to a
// shared `Weights`, which then owns it. `Backend` sits on top and turns the raw floats into
// tensors of the requested type and device, checking shapes against the header. Tensor data is
// read on each request and not cached here.
std::string system_text(int err) { return std::error_code(err, std::system_category()).message(); }

// Exactly `size` bytes at `offset`, or the reason there are not.
std::expected<void, std::string> read_exact(int fd, void* out, std::size_t size, std::uint64_t offset) {
    const auto got = base::read_at(fd, out, size, offset);
    if (!got) return std::unexpected(system_text(got.error()));
    // A short read means the file ended early, so it is reported as an error rather than leaving
    // part of the buffer unfilled.
    if (*got != size) return std::unexpected("failed to fill whole buffer");
    return {};
}

// Closes the descriptor on every early return from `open`. Setting `fd` to -1 gives up ownership.
struct FileCloser {
    int fd;
    ~FileCloser() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

// Takes over the descriptor, which the destructor closes. `data_start` is the file offset that
// entry offsets are counted from.
Weights::Weights(int fd, Entries entries, std::uint64_t data_start)
    : fd_(fd), entries_(std::move(entries)), data_start_(data_start) {}

Weights::~Weights() { ::close(fd_); }

// The file starts with an 8-byte header length n, then n bytes of header, then the tensor data, so
// the data begins at n + 8.
std::expected<std::shared_ptr<const Weights>, Error> Weights::open(const std::filesystem::path& path) {
    const std::string name = path.string();
    FileCloser file{::open(name.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return std::unexpected(model_error(name + ": " + system_text(errno)));
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return std::unexpected(model_error(name + ": " + system_text(errno)));
    const std::uint64_t length = std::uint64_t(st.st_size);
    unsigned char prefix[8] = {};
    if (auto r = read_exact(file.fd, prefix, 8, 0); !r) return std::unexpected(model_error(name + ": " + r.error()));
    std::uint64_t n = 0;
    // The length is little-endian, so the loop starts at the last byte. Bytes 16, 1 and then six
    // zeros give 1 * 256 + 16 = 272.
    for (int i = 7; i >= 0; --i) n = n << 8 | prefix[i];
    // The limit is tested first, so an absurd length is refused before it is used in the sum or to
    // size the header string.
    if (n > HEADER_LIMIT || length < n + 8)
        return std::unexpected(model_error(name + ": not a safetensors file (header of " + std::to_string(n) +
                                           " bytes)"));
    std::string header(n, '\0');
    if (auto r = read_exact(file.fd, header.data(), n, 8); !r)
        return std::unexpected(model_error(name + ": " + r.error()));
    auto entries = parse_header(header, name, length);
    if (!entries) return std::unexpected(entries.error());
    std::shared_ptr<const Weights> w(new Weights(file.fd, std::move(*entries), n + 8));
    // `w` now owns the descriptor. Without this line it would be closed on return and again by
    // `w`, which would meanwhile read from a closed file.
    file.fd = -1;
    return w;
}

// Treats the entry's bytes as 32-bit floats, 4 bytes to a value: an entry spanning 100 to 148
// yields 12 values. An unknown name is an error.
std::expected<std::vector<float>, Error> Weights::read(std::string_view name) const {
    const auto it = entries_.find(std::string(name));
    if (it == entries_.end()) return std::unexpected(model_error("missing tensor `" + std::string(name) + "`"));
    const std::uint64_t bytes = it->second.end - it->second.start;
    std::vector<float> values(bytes / 4);
    std::vector<unsigned char> raw(bytes);
    {
        // One reader at a time uses the shared descriptor. The lock is released before the
        // conversion, which touches only local buffers.
        const std::lock_guard hold(lock_);
        if (auto r = read_exact(fd_, raw.data(), raw.size(), data_start_ + it->second.start); !r)
            return std::unexpected(model_error(std::string(name) + ": " + r.error()));
    }
    static_assert(std::endian::native == std::endian::little, "weights are stored little-endian");
    // Copying bytes is valid because file and host share the byte order, which the assertion above
    // enforces at compile time.
    std::memcpy(values.data(), raw.data(), values.size() * 4);
    return values;
}

bool Backend::contains_tensor(std::string_view name) const {
    return weights_->entries().contains(std::string(name));
}

// Checks the wanted shape against the header before any data is read. A missing name skips the
// check and is reported by `read` through `get_unchecked`. The initialiser argument is ignored, so
// an absent tensor is never filled in.
std::expected<tensor::Tensor, tensor::Error> Backend::get(const tensor::Shape& shape, std::string_view name,
                                                          tensor::Init, tensor::DType dtype,
                                                          tensor::Device device) const {
    const auto it = weights_->entries().find(std::string(name));
    if (it != weights_->entries().end() && !std::equal(shape.begin(), shape.end(), it->second.shape.begin(),
                                                       it->second.shape.end())) {
        const tensor::Shape stored(it->second.shape.begin(), it->second.shape.end());
        return std::unexpected(tensor::message("shape mismatch for " + std::string(name) + ": expected " +
                                               tensor::shape_text(shape) + ", got " + tensor::shape_text(stored)));
    }
    return get_unchecked(name, dtype, device);
}

std::expected<tensor::Tensor, tensor::Error> Backend::get_unchecked(std::string_view name, tensor::DType dtype,
                                                                    tensor::Device device) const {
    auto values = weights_->read(name);
    if (!values) return std::unexpected(tensor::message(values.error().text()));
    // The lookup needs no check, because a successful `read` has already found the name in the
    // same entries.
    const auto& stored = weights_->entries().find(std::string(name))->second.shape;
    // Made on the device at once: a GPU device keeps the weight and no host copy of it.
    auto t = tensor::Tensor::from_vec(std::move(*values), tensor::Shape(stored.begin(), stored.end()), device);
    if (!t) return t;
    // The tensor is made from floats first and converted to the requested type afterwards.
    return t->to_dtype(dtype);
}

}  // namespace zorva::segment::weights
