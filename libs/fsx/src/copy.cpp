#include "zorva/fsx/copy.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <memory>

namespace zorva::fsx {

namespace {

constexpr std::size_t PIECE = std::size_t{1} << 20;

// The system error of a step, the step named and no path: the caller names the files.
std::unexpected<IoError> os_error(int err, std::string_view step) { return std::unexpected(IoError::from_errno(err, step)); }

// The bits a copy may keep: those the process's creation mask lets a new file have (read in
// the bits it gave the new file, 0666 before the mask), and execution where reading is let.
// A card's files that anyone may change stay no such thing in the library.
mode_t allowed(mode_t created) {
    const mode_t bits = created & 0666;
    return bits | ((bits & 0444) >> 2);
}

}  // namespace

IoResult<void> copy_into(const FileCalls& calls, const std::filesystem::path& from, int out) {
    const int in = calls.open_read(from);
    if (in < 0) return os_error(errno, "open the original");
    const auto copied = [&]() -> IoResult<void> {
        // Not cleared first: only what a read fills is written.
        const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(PIECE);
        while (true) {
            const auto n = calls.read(in, buffer.get(), PIECE);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return os_error(errno, "read the original");
            if (n == 0) break;
            std::size_t done = 0;
            while (done < static_cast<std::size_t>(n)) {
                const auto w = calls.write(out, buffer.get() + done, static_cast<std::size_t>(n) - done);
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) return os_error(errno, "write the copy");
                if (w == 0) return os_error(EIO, "write the copy");
                done += static_cast<std::size_t>(w);
            }
        }
        // After the last write, which would stamp the time anew.
        if (struct stat st {}, made {}; calls.stat(from, st, true) == 0) {
            if (::fstat(out, &made) == 0) (void)calls.set_mode(out, st.st_mode & allowed(made.st_mode));
            (void)calls.set_mtime(out, st.st_mtim);
        }
        if (calls.fsync(out) != 0) return os_error(errno, "fsync the copy");
        if (calls.drop_pages(out) != 0) return os_error(errno, "drop the cached pages of the copy");
        return {};
    }();
    calls.close(in);
    return copied;
}

}  // namespace zorva::fsx
