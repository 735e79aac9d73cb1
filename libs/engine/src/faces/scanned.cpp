/*
 * Keeps a set of photo ids in memory and mirrors it in a small file: a header, then one 8-byte
 * record per id. Inserting and removing touch memory only, and save brings the file up to date. It
 * appends just the new ids when the file's header is known to match and nothing was removed, and
 * otherwise rewrites the whole file. Loading another path, move assignment and destruction all
 * save first and ignore a failure, so a caller who needs to know the outcome must call save
 * itself.
 */
#include "zorva/engine/faces/scanned.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "face_files.h"

namespace zorva::engine::faces_index {
namespace {

// Part of the header, so raising it makes files with the former number count as foreign: they are
// ignored on load and replaced at a later save.
constexpr std::uint8_t SCANNED_VERSION = 1;

// Returns the whole content or nothing; a file that is missing, too large or not regular gives
// none, while an empty one gives an empty string.
std::optional<std::string> read_small(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from hanging on a pipe without a writer; the regular-file check
    // then turns the pipe away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= SCANNED_LIMIT) {
        std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t got = 0;
        while (got < bytes.size()) {
            const auto r = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (r < 0 && errno == EINTR) continue;
            // Also reached when the file shrank after fstat; the length check below then discards
            // the partial content.
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
        }
        if (got == bytes.size()) out = std::move(bytes);
    }
    ::close(fd);
    return out;
}

std::expected<void, base::ErrorCause> write_all(int fd, std::string_view bytes, const std::filesystem::path& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto r = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return std::unexpected(file_failure(path, errno));
        done += static_cast<std::size_t>(r);
    }
    return {};
}

}  // namespace

// The source's path is taken out with exchange because a moved-from optional still holds a value;
// emptied, it makes the source's own save in its destructor write nothing.
Scanned::Scanned(Scanned&& other) noexcept
    : before_rename(std::move(other.before_rename)),
      magic_(other.magic_),
      id_(std::move(other.id_)),
      path_(std::exchange(other.path_, std::nullopt)),
      ids_(std::move(other.ids_)),
      list_(std::move(other.list_)),
      unsaved_(std::move(other.unsaved_)),
      appendable_(other.appendable_),
      needs_rewrite_(other.needs_rewrite_) {}

Scanned& Scanned::operator=(Scanned&& other) noexcept {
    // Beyond this point the old list is saved while path_ and ids still belong together, and only
    // then overwritten.
    if (this == &other) return *this;
    (void)save();
    magic_ = other.magic_;
    id_ = std::move(other.id_);
    path_ = std::exchange(other.path_, std::nullopt);
    ids_ = std::move(other.ids_);
    list_ = std::move(other.list_);
    unsaved_ = std::move(other.unsaved_);
    appendable_ = other.appendable_;
    needs_rewrite_ = other.needs_rewrite_;
    before_rename = std::move(other.before_rename);
    return *this;
}

Scanned::~Scanned() { (void)save(); }

std::string Scanned::header() const {
    std::string out(magic_.begin(), magic_.end());
    out.push_back(static_cast<char>(SCANNED_VERSION));
    // The length goes into two bytes, low byte first, hence the cap: an id of 300 bytes is written
    // as 44, 1.
    const std::size_t n = std::min<std::size_t>(id_.size(), 65535);
    out.push_back(static_cast<char>(n & 0xff));
    out.push_back(static_cast<char>(n >> 8));
    out.append(id_, 0, n);
    return out;
}

void Scanned::reset(std::optional<std::filesystem::path> path) {
    (void)save();
    // The save above needed the old path and lists, so nothing may be cleared before it.
    ids_.clear();
    list_.clear();
    unsaved_.clear();
    appendable_ = false;
    needs_rewrite_ = false;
    path_ = std::move(path);
    if (!path_) return;
    const auto bytes = read_small(*path_);
    // With appendable_ still false, the next save that has something to write creates the file
    // whole.
    if (!bytes) return;
    const auto head = header();
    // Another program's, an older or a damaged header: ignored, and replaced at the next save.
    if (bytes->size() < head.size() || bytes->compare(0, head.size(), head) != 0) return;
    appendable_ = true;
    const std::size_t rest = bytes->size() - head.size();
    // Only complete records are read: 20 bytes after the header give two ids and leave 4 over.
    // Appending behind those 4 would misalign the later records, so needs_rewrite_ is set below.
    for (std::size_t at = head.size(); at + 8 <= bytes->size(); at += 8) {
        const auto id = get_le(reinterpret_cast<const unsigned char*>(bytes->data()) + at, 8);
        if (ids_.insert(id).second) list_.push_back(id);
    }
    needs_rewrite_ = rest % 8 != 0;
}

void Scanned::insert(catalog::model::PhotoId id) {
    // An id that is already present is not queued again, so it is not appended twice.
    if (!ids_.insert(id.value).second) return;
    list_.push_back(id.value);
    unsaved_.push_back(id.value);
}

void Scanned::remove(catalog::model::PhotoId id) {
    if (ids_.erase(id.value) == 0) return;
    std::erase(list_, id.value);
    std::erase(unsaved_, id.value);
    // Appending cannot take a record out of the file, so the next save must write it anew.
    needs_rewrite_ = true;
}

std::expected<void, base::ErrorCause> Scanned::save() {
    // Without a path the ids live in memory only, and there is nothing left to be saved.
    if (!path_) {
        unsaved_.clear();
        needs_rewrite_ = false;
        return {};
    }
    if (unsaved_.empty() && !needs_rewrite_) return {};
    if (appendable_ && !needs_rewrite_) {
        std::string bytes;
        for (const auto id : unsaved_) put_le(bytes, id, 8);
        // On failure unsaved_ is kept, so a later save tries the same ids again.
        if (auto done = append(*path_, bytes); !done) return done;
        unsaved_.clear();
        return {};
    }
    std::string bytes = header();
    // list_ already includes the unsaved ids, so they are not added separately.
    for (const auto id : list_) put_le(bytes, id, 8);
    if (auto written = rewrite_whole(*path_, bytes, before_rename); !written) return written;
    appendable_ = true;
    needs_rewrite_ = false;
    unsaved_.clear();
    return {};
}

std::expected<void, base::ErrorCause> append(const std::filesystem::path& path, std::string_view bytes) {
    // Without O_CREAT a vanished file is an error, which avoids starting a new one that has
    // records but no header.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return std::unexpected(file_failure(path, errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return std::unexpected(file_failure(path, err));
    }
    // The length before writing, to which the repair below cuts the file back.
    const auto length = st.st_size;
    auto written = write_all(fd, bytes, path);
    ::close(fd);
    if (!written) {
        // No partial record may stay behind; a failure of this repair is not reported.
        const int repair = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (repair >= 0) {
            (void)::ftruncate(repair, length);
            ::close(repair);
        }
        return written;
    }
    return {};
}

}  // namespace zorva::engine::faces_index
