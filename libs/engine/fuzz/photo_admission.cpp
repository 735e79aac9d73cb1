// libFuzzer target over a photo file's admission, the step every reader of whole photo files
// takes before it reads the rest: the first bytes told apart, a TIFF's directories followed
// where they lie a directory at a time, and the file's length bounded by its kind. The input
// is the file's first bytes; a length written after it (a little-endian u32 in its last four
// bytes, in KiB) extends the file with a hole, so that offsets past the bytes are reached too.
// Every answer must be the first bytes or a refusal with a message, never a crash or a hang.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "zorva/engine/files/read.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace files = zorva::engine::files;
    std::size_t head = size;
    std::uint64_t length = size;
    if (size >= 4) {
        head = size - 4;
        const std::uint64_t kib = data[head] | (data[head + 1] << 8) | (data[head + 2] << 16) |
                                  (std::uint64_t{data[head + 3]} << 24);
        length = std::max<std::uint64_t>(head, (kib % (std::uint64_t{1} << 22)) << 10);
    }
    const int fd = ::memfd_create("photo", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data, head) == static_cast<ssize_t>(head) && ::ftruncate(fd, static_cast<off_t>(length)) == 0) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        if (auto file = files::OpenFile::open(path)) {
            const auto admitted = files::admit_photo(*file, path);
            if (admitted) check(admitted->size() <= file->size() && admitted->size() <= files::PHOTO_HEAD);
            else check(!admitted.error().message.empty());
        }
    }
    ::close(fd);
    return 0;
}
