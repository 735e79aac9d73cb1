/*
 * Fills a buffer from a given file offset with repeated pread calls, which leave the descriptor's
 * own position alone; a count below the requested size means the file ended there.
 */
#include "zorva/base/read_at.h"

#include <cerrno>

#include <unistd.h>

namespace zorva::base {

std::expected<std::size_t, int> read_at(int fd, void* out, std::size_t size, std::uint64_t offset) noexcept {
    auto* bytes = static_cast<unsigned char*>(out);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace zorva::base
