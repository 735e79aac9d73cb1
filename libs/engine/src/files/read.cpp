/*
 * Opens files and reads them into memory, in two stages for photos, so that an oversized one is
 * refused before its bulk is loaded. OpenFile owns the descriptor and keeps the size, times and
 * identity found at opening. admit_photo reads the head, settles the kind of file and checks the
 * size against what that kind can need; read_rest then extends the same buffer to the end.
 * read_photo runs the two in that order, while read_file loads any regular file without the size
 * check.
 */
#include "zorva/engine/files/read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <new>

#include <fmt/format.h>

#include "tiff_structure.h"
#include "zorva/base/read_at.h"
#include "zorva/codecs/file_bound.h"
#include "zorva/codecs/sniff.h"
#include "zorva/engine/files/load.h"
#include "zorva/raw/allowance.h"
#include "zorva/raw/probe.h"

namespace zorva::engine::files {
namespace {

// Takes the error number as an argument rather than reading errno, so a caller can save it before
// another call changes it.
base::ErrorCause failed(const std::string& path, int err) {
    return base::ErrorCause::of_errno(err, fmt::format("{}: {}", path, std::strerror(err)));
}

}  // namespace

std::expected<OpenFile, base::ErrorCause> OpenFile::open(const std::string& path) {
    // Non-blocking open: a FIFO must not hold the worker before it is refused. Probing a card
    // writes no access times on it where the system lets the file's owner ask that.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOATIME);
    // Linux answers EPERM to O_NOATIME when the caller doesn't own the file, so the open is tried
    // once more without that flag. Other errors are reported at once.
    if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(failed(path, errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved before close, which may set errno itself.
        const int err = errno;
        ::close(fd);
        return std::unexpected(failed(path, err));
    }
    // Checked on the open descriptor, so the file tested is the very one that will be read. A
    // directory opens read-only without error and is turned away here.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected(base::ErrorCause{base::ErrorKind::Unsupported, fmt::format("{}: not a regular file", path)});
    }
    // From here the object closes the descriptor; the exits above had to do it themselves.
    return OpenFile(fd, st);
}

// A snapshot from fstat: later growth or shrinking of the file does not change size_. mtime_ns_
// holds the full time in nanoseconds, so 2 s and 5 ns become 2000000005.
OpenFile::OpenFile(int fd, const struct stat& st)
    : fd_(fd),
      size_(static_cast<std::uint64_t>(st.st_size)),
      mtime_(static_cast<std::int64_t>(st.st_mtim.tv_sec)),
      mtime_ns_(static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec),
      device_(static_cast<std::uint64_t>(st.st_dev)),
      inode_(static_cast<std::uint64_t>(st.st_ino)) {}

OpenFile::~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
}

// All or nothing: fewer bytes than asked for is an Io error, unlike in read_all, which accepts a
// shorter file.
std::expected<void, base::ErrorCause> OpenFile::read_at(const std::string& path, std::uint64_t offset, std::uint8_t* out,
                                                   std::uint64_t length) const {
    const auto got = base::read_at(fd_, out, length, offset);
    if (!got) return std::unexpected(failed(path, got.error()));
    if (*got < length)
        return std::unexpected(base::ErrorCause{base::ErrorKind::Io, fmt::format("{}: failed to fill whole buffer", path)});
    return {};
}

std::expected<std::vector<std::uint8_t>, base::ErrorCause> OpenFile::read_all(const std::string& path) const {
    std::vector<std::uint8_t> bytes;
    try {
        // The size comes from the file system and may exceed what memory allows, so a failed
        // allocation is reported as ENOMEM instead of escaping as an exception.
        bytes.resize(size_);
    } catch (const std::bad_alloc&) {
        return std::unexpected(failed(path, ENOMEM));
    }
    // A file that shrank since it was opened ends the read early.
    const auto read = base::read_at(fd_, bytes.data(), size_, 0);
    if (!read) return std::unexpected(failed(path, read.error()));
    bytes.resize(*read);
    return bytes;
}

// The length must not exceed the file's size, or the short read fails the whole call.
std::expected<std::vector<std::uint8_t>, base::ErrorCause> read_prefix_at(const OpenFile& file, const std::string& path,
                                                                     std::uint64_t length) {
    std::vector<std::uint8_t> out(length, 0);
    if (auto r = file.read_at(path, 0, out.data(), length); !r) return std::unexpected(r.error());
    return out;
}

std::expected<std::vector<std::uint8_t>, base::ErrorCause> read_file(const std::string& path) {
    auto f = OpenFile::open(path);
    if (!f) return std::unexpected(f.error());
    return f->read_all(path);
}

// Returns the head of an acceptable photo, at most PHOTO_HEAD bytes, for read_rest to complete. A
// small file comes back whole.
std::expected<std::vector<std::uint8_t>, base::ErrorCause> admit_photo(const OpenFile& file, const std::string& path) {
    const std::uint64_t size = file.size();
    if (size == 0) return std::unexpected(empty_file());
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(std::min(size, PHOTO_HEAD)));
    } catch (const std::bad_alloc&) {
        return std::unexpected(failed(path, ENOMEM));
    }
    const auto head = base::read_at(file.fd(), bytes.data(), bytes.size(), 0);
    if (!head) return std::unexpected(failed(path, head.error()));
    bytes.resize(*head);
    // A camera raw is bounded by the samples its decode may unpack.
    std::optional<codecs::Format> format = codecs::sniff::sniff(bytes);
    bool is_raw = format == codecs::Format::RawTiffLike || format == codecs::Format::RawOther || raw::probe(bytes);
    // A TIFF's directories may lie past its first bytes (written after the data they describe):
    // what kind of file it is comes from them, read where they lie.
    if (!is_raw && format == codecs::Format::Tiff && size > bytes.size()) {
        const auto structure = detail::read_tiff_structure(file, path, bytes);
        if (!structure) return std::unexpected(structure.error());
        if (*structure && raw::probe((*structure)->bytes())) is_raw = true;
    }
    // A raw in a TIFF layout must not be judged as a TIFF: clearing the format affects the codec
    // bound, the wording of the refusal and the head check below.
    if (is_raw) format.reset();
    std::uint64_t bound = codecs::largest_file(bytes, format, DECODE_PIXEL_LIMIT);
    // A raw has to satisfy both bounds, so the smaller one holds.
    if (is_raw) bound = std::min(bound, raw::largest_file());
    // A file of exactly the bound is still accepted.
    if (size > bound) {
        const std::string kind = format ? fmt::format("a {} picture", codecs::sniff::name(*format))
                                 : is_raw ? "a camera raw"
                                          : "a photo";
        return std::unexpected(base::ErrorCause{
            base::ErrorKind::TooLarge,
            fmt::format("{}: the file is too large: {} bytes, more than {} can need ({} at most)", path, size, kind, bound)});
    }
    if (auto fault = codecs::head_fault(bytes, format)) return std::unexpected(base::ErrorCause::of(*fault));
    return bytes;
}

// Expects the head that admit_photo returned for this same file, since its length is taken as the
// offset at which to go on.
std::expected<std::vector<std::uint8_t>, base::ErrorCause> read_rest(const OpenFile& file, const std::string& path,
                                                                     std::vector<std::uint8_t> head) {
    const std::uint64_t size = file.size(), read = head.size();
    // The head ended the file, or the file shrank under it.
    if (read >= size || read < std::min(size, PHOTO_HEAD)) return head;
    try {
        head.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return std::unexpected(failed(path, ENOMEM));
    }
    // A file that shrank since it was opened ends the read early.
    const auto rest = base::read_at(file.fd(), head.data() + read, size - read, read);
    if (!rest) return std::unexpected(failed(path, rest.error()));
    head.resize(read + *rest);
    return head;
}

std::expected<std::vector<std::uint8_t>, base::ErrorCause> read_photo(const OpenFile& file, const std::string& path) {
    auto head = admit_photo(file, path);
    if (!head) return head;
    // The head is moved, not copied, so read_rest can grow the same buffer.
    return read_rest(file, path, std::move(*head));
}

// The descriptor lives only for this call; the returned bytes do not depend on it.
std::expected<std::vector<std::uint8_t>, base::ErrorCause> read_photo(const std::string& path) {
    auto f = OpenFile::open(path);
    if (!f) return std::unexpected(f.error());
    return read_photo(*f, path);
}

}  // namespace zorva::engine::files
