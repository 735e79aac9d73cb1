/*
 * Writes whole files so that the target name gets complete contents or is left as it was. The
 * bytes go to a TempFile made beside the target, which is then renamed over it (replace_with,
 * replace) or placed only under a free name (write_new, write_new_unique). Returning early on an
 * error is enough to clean up, since the TempFile's destructor closes and unlinks what was not
 * placed.
 */
#include "zorva/fsx/safe_write.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "zorva/base/unicode.h"

namespace zorva::fsx {

namespace fs = std::filesystem;

namespace {

constexpr int UNIQUE_NAME_TRIES = 99999;
constexpr std::size_t BUFFER_SIZE = std::size_t{1} << 20;
constexpr std::string_view READS_BACK_DIFFERENT = "the written file reads back different (failing drive or connection?)";

std::string text_of(const fs::path& path) { return base::to_valid_utf8(path.native()); }

std::unexpected<IoError> fail(IoKind kind, std::string message) {
    return std::unexpected(IoError::make(kind, std::move(message)));
}

// A buffered stream over the temporary file that counts the bytes the file accepted.
class Buffered final : public OutStream {
public:
    explicit Buffered(TempFile& file) : file_(file), buffer_(BUFFER_SIZE) {}

    IoResult<void> write(std::string_view bytes) override {
        // used_ never exceeds the buffer's size, so the subtraction can't wrap. With 1,000,000 of
        // the 1,048,576 bytes used, a write of 100,000 finds 48,576 free and flushes first.
        if (bytes.size() > buffer_.size() - used_) {
            if (auto r = flush(); !r) return r;
            // The buffer is empty by now, so a piece at least as large as it goes straight to the
            // file, in order and without a copy.
            if (bytes.size() >= buffer_.size()) {
                if (auto r = file_.write(bytes); !r) return r;
                count_ += bytes.size();
                return {};
            }
        }
        std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
        count_ += bytes.size();
        return {};
    }

    IoResult<void> flush() override {
        if (used_ == 0) return {};
        auto r = file_.write(std::string_view(buffer_.data(), used_));
        // Cleared on failure too: the bytes are not tried again, so a stream that failed must be
        // given up.
        used_ = 0;
        return r;
    }

    // Counts bytes still in the buffer, so it matches the file only after a successful flush.
    std::uint64_t count() const { return count_; }

private:
    TempFile& file_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    std::uint64_t count_ = 0;
};

// The permission bits a replacement keeps; none when nothing is at the target.
IoResult<std::optional<mode_t>> kept_mode(const fs::path& target, const FileCalls& calls) {
    struct stat st {};
    // A target without a file name passes here and is refused by TempFile::create.
    if (!target.has_filename() || calls.stat(target, st, true) != 0) return std::optional<mode_t>{};
    // A pipe, device or folder at the path is left as it is.
    if (!S_ISREG(st.st_mode)) return fail(IoKind::InvalidInput, fmt::format("{} is not a regular file", text_of(target)));
    // Only the read, write and execute bits are kept; set-user-ID, set-group-ID and sticky are
    // dropped.
    return std::optional<mode_t>(st.st_mode & 0777);
}

IoResult<void> verify(const fs::path& path, std::string_view bytes, const FileCalls& calls) {
    const int fd = calls.open_read(path);
    if (fd < 0) return std::unexpected(call_error(errno, path, "open"));
    const auto done = [&]() -> IoResult<void> {
        struct stat st {};
        if (calls.stat(path, st, false) != 0) return std::unexpected(call_error(errno, path, "stat"));
        // The loop below stops at the expected length, so a file with extra bytes at its end is
        // caught only here.
        if (static_cast<std::uint64_t>(st.st_size) != bytes.size()) return fail(IoKind::Other, std::string(READS_BACK_DIFFERENT));
        // Empty contents give an empty piece, and the loop is not entered.
        std::string piece(std::min(BUFFER_SIZE, bytes.size()), '\0');
        std::size_t at = 0;
        while (at < bytes.size()) {
            const std::size_t want = std::min(piece.size(), bytes.size() - at);
            const ssize_t n = calls.read(fd, piece.data(), want);
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(call_error(errno, path, "read"));
            }
            // A read may return less than asked, so only the n bytes it gave are compared; 0 means
            // the file ended early.
            if (n == 0 || std::memcmp(piece.data(), bytes.data() + at, static_cast<std::size_t>(n)) != 0)
                return fail(IoKind::Other, std::string(READS_BACK_DIFFERENT));
            at += static_cast<std::size_t>(n);
        }
        return {};
    }();
    calls.close(fd);
    return done;
}

}  // namespace

IoResult<std::uint64_t> replace_with(const fs::path& target, const StreamWriter& writer, Sync sync,
                                     const FileCalls& calls) {
    // Looked up before the temporary file exists, so a refused target leaves nothing to remove.
    const auto mode = kept_mode(target, calls);
    if (!mode) return std::unexpected(mode.error());
    auto temp = TempFile::create(target, calls);
    if (!temp) return std::unexpected(std::move(temp.error()));
    // Set before the first byte, so the contents never lie under wider permissions than the old
    // file had. Unlike the mode at creation, this one is not cut by the process's mask.
    if (*mode && calls.set_mode(temp->fd(), **mode) != 0) return std::unexpected(call_error(errno, temp->path(), "chmod"));
    Buffered stream(*temp);
    if (auto r = writer(stream); !r) return std::unexpected(std::move(r.error()));
    // The last bytes may still be in the buffer, and replace closes the file without knowing of
    // them.
    if (auto r = stream.flush(); !r) return std::unexpected(std::move(r.error()));
    if (auto r = std::move(*temp).replace(sync); !r) return std::unexpected(std::move(r.error()));
    return stream.count();
}

IoResult<void> replace(const fs::path& target, std::string_view bytes, Sync sync, const FileCalls& calls) {
    auto written = replace_with(target, [bytes](OutStream& out) { return out.write(bytes); }, sync, calls);
    if (!written) return std::unexpected(std::move(written.error()));
    return {};
}

IoResult<bool> write_new(const fs::path& target, std::string_view bytes, Sync sync, const FileCalls& calls) {
    auto temp = TempFile::create(target, calls);
    if (!temp) return std::unexpected(std::move(temp.error()));
    if (auto r = temp->write(bytes); !r) return std::unexpected(std::move(r.error()));
    // False means the name was taken: the target is untouched and the temporary file goes with
    // temp.
    return temp->place_new(target, sync);
}

// The contents are written once and then offered to one name after another, until one is free or
// names() has no more.
IoResult<fs::path> write_new_unique(const NameSource& names, std::string_view bytes, const FileCalls& calls) {
    const std::optional<fs::path> first = names();
    if (!first) return fail(IoKind::InvalidInput, "no file name to write");
    // The temporary file lies in the first name's folder, so later candidates must be on the same
    // file system to be renamed or linked to.
    auto temp = TempFile::create(*first, calls);
    if (!temp) return std::unexpected(std::move(temp.error()));
    if (auto r = temp->write(bytes); !r) return std::unexpected(std::move(r.error()));
    // Closed before the check so that a late write error shows first; place_new then finds nothing
    // left to close.
    if (auto r = temp->close(Sync::Yes); !r) return std::unexpected(std::move(r.error()));
    if (auto r = verify(temp->path(), bytes, calls); !r) return std::unexpected(std::move(r.error()));
    std::optional<fs::path> candidate = first;
    for (int tries = 0; candidate; ++tries) {
        auto placed = temp->place_new(*candidate, Sync::Yes);
        if (!placed) return std::unexpected(std::move(placed.error()));
        // A false result means only that this name was taken, so the same temporary file can be
        // offered again.
        if (*placed) return *candidate;
        // Tested after the attempt: tries runs from 0 to 99999, which makes 100000 names at most.
        if (tries == UNIQUE_NAME_TRIES) break;
        candidate = names();
    }
    return fail(IoKind::AlreadyExists, fmt::format("{}: no free file name", text_of(*first)));
}

}  // namespace zorva::fsx
