// A model file into one buffer, its size bounded before anything is reserved.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>

#include "zorva/denoise/onnx.h"

namespace zorva::denoise::onnx {

namespace {

// Turns an errno value into the system's message, so callers must pass errno before another call
// can change it.
net::NetError system_error(int err) { return net::invalid(std::system_category().message(err)); }

struct Fd {
    int fd = -1;
    // A failed open leaves -1 here, which must not reach close.
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

// The inner block closes the file before decoding starts, so the descriptor is not held while the
// graph is walked.
std::expected<net::Net, net::NetError> read(const std::filesystem::path& path) {
    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t length = 0;
    {
        Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
        if (file.fd < 0) return std::unexpected(system_error(errno));
        struct stat st {};
        if (::fstat(file.fd, &st) != 0) return std::unexpected(system_error(errno));
        const auto size = static_cast<std::uint64_t>(st.st_size);
        if (size > MAX_FILE_BYTES) return std::unexpected(net::invalid("model file too large"));
        const auto room = static_cast<std::size_t>(size);
        // An empty file still gets one byte, and nothrow turns a failed allocation into the null
        // tested next.
        buffer.reset(new (std::nothrow) std::uint8_t[room == 0 ? 1 : room]);
        if (!buffer) return std::unexpected(net::invalid("not enough memory to load the model"));
        // One read may return less than asked, so reading goes on from length. A file that grew
        // after fstat is cut at room; one that shrank ends the loop early, and only length bytes
        // are decoded.
        while (length < room) {
            const ssize_t n = ::read(file.fd, buffer.get() + length, room - length);
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(system_error(errno));
            }
            if (n == 0) break;
            length += static_cast<std::size_t>(n);
        }
    }
    auto graph = onnx_proto::decode({buffer.get(), length});
    if (!graph) return std::unexpected(std::move(graph.error()));
    return walk(*graph);
}

}  // namespace zorva::denoise::onnx
