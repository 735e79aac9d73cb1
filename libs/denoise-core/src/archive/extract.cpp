// Taking one file out of a zip archive: every size checked against its limits before the
// bytes are read, the deflated data inflated into a buffer of exactly its stated size, and the
// result checked before anything is written.

#include "zorva/denoise_core/archive/archive.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

#include "zorva/base/read_at.h"
#include "zorva/base/zip_records.h"
#include "zorva/denoise_core/archive/crc32.h"
#include "zorva/denoise_core/deflate.h"
#include "zorva/denoise_core/reserve.h"
#include "zorva/fsx/calls.h"
#include "zorva/fsx/temp_file.h"

namespace zorva::denoise_core::archive {
namespace {

namespace fs = std::filesystem;
namespace zip = base::zip;

// All ones in a 32-bit or 16-bit zip field means that the real value is kept in a zip64 record, so
// these marks are only compared against and never taken as sizes or offsets.
constexpr std::uint32_t MARK_32 = 0xffffffff;
constexpr std::uint16_t MARK_16 = 0xffff;
constexpr std::uint16_t STORED = 0;
constexpr std::uint16_t DEFLATED = 8;

// Returns a bare std::unexpected, which converts to the result type of whichever function refuses,
// whatever its value type.
std::unexpected<ArchiveError> refuse(std::string message) { return std::unexpected(format(std::move(message))); }

// Takes the errno value as an argument, so the caller fixes it before another system call can
// change it.
ArchiveError system_error(int err) {
    return ArchiveError::io(std::system_category().message(err), base::kind_of_errno(err));
}

// Owns the descriptor from construction and closes it at the end. Copying is deleted because two
// copies would close the same descriptor number twice.
class FileSource final : public Source {
public:
    explicit FileSource(int fd) : fd_(fd) {}
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource() override { ::close(fd_); }

    // The seek moves the descriptor's own position; read() names its offset in every call instead
    // of relying on that position.
    std::expected<std::uint64_t, ArchiveError> size() override {
        const off_t end = ::lseek(fd_, 0, SEEK_END);
        if (end < 0) return std::unexpected(system_error(errno));
        return static_cast<std::uint64_t>(end);
    }

    // Fills `into` completely or fails. A short read is an error here, so callers can use the
    // whole buffer without looking at a count.
    std::expected<void, ArchiveError> read(std::uint64_t offset, std::span<char> into) override {
        const auto got = base::read_at(fd_, into.data(), into.size(), offset);
        if (!got) return std::unexpected(system_error(got.error()));
        if (*got != into.size()) return std::unexpected(ArchiveError::io("the file ends early"));
        return {};
    }

private:
    int fd_;
};

// An entry named `wanted`, or ending in "/" and `wanted`.
bool names_it(std::string_view name, std::string_view wanted) {
    if (name == wanted) return true;
    // The byte before the matching end must be a slash: for "net.bin", "v1/net.bin" matches and
    // "subnet.bin" does not.
    return name.size() > wanted.size() && name.ends_with(wanted) && name[name.size() - wanted.size() - 1] == '/';
}

// Plain and relative: no leading "/", drive letter, ".." component, backslash or NUL. The
// destination never comes from the name; a name like these is no model file anyway.
bool safe_name(std::string_view name) {
    // The explicit length 2 keeps the NUL in the set of characters searched for; built from the
    // literal alone, the view would stop at the backslash.
    if (name.starts_with('/') || name.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos) return false;
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    // Compares whole components: "a/../b" is cut into "a", ".." and "b" and fails at the second,
    // while "a..b" is one component and passes. `end` is capped at the size, so after the last
    // component `begin` becomes size + 1 and the loop stops.
    for (std::size_t begin = 0; begin <= name.size();) {
        const std::size_t end = std::min(name.find('/', begin), name.size());
        if (name.substr(begin, end - begin) == "..") return false;
        begin = end + 1;
    }
    return true;
}

// The central directory's entry for `wanted`.
std::expected<zip::Entry, ArchiveError> find(std::string_view directory, std::size_t count, std::string_view wanted) {
    // Walks the entries by each one's `next` offset, at most `count` of them. The first match
    // decides, so a later entry of the same name is not reached, and a refused name ends the
    // search instead of moving on. Names that don't match are not held to safe_name().
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto entry = zip::read_entry(directory, at);
        if (!entry) {
            // Each case leaves the function. A new fault needs a case of its own, or the code
            // below would dereference an entry that was not read.
            switch (entry.error()) {
                case zip::EntryFault::Signature: return refuse("the list of files is damaged");
                case zip::EntryFault::CutShort: return refuse("the list of files is cut short");
                case zip::EntryFault::NameCut: return refuse("a file name is cut short");
            }
        }
        if (names_it(entry->name, wanted)) {
            if (!safe_name(entry->name)) return refuse("the file name in the archive is not safe");
            return *entry;
        }
        at = entry->next;
    }
    return std::unexpected(ArchiveError::missing(std::string(wanted)));
}

// The file's bytes as stored, or inflated into exactly the size the directory gives.
std::expected<deflate::Bytes, ArchiveError> unpack(deflate::Bytes packed, const zip::Entry& entry) {
    // Stored bytes go back as they are. Their length is the compressed size, so an entry whose two
    // sizes disagree is caught by the size comparison in extract_from().
    if (entry.method == STORED) return packed;
    if (entry.method != DEFLATED) return refuse(fmt::format("compression method {} is not supported", entry.method));
    // extract_from() has already held this size against the caller's limit and MAX_FILE, so the
    // directory can't ask for a buffer beyond them.
    auto out = reserve_for_overwrite<deflate::Bytes>(entry.size, [] { return format("not enough memory for the model archive"); });
    if (!out) return std::unexpected(out.error());
    const auto inflated = deflate::inflate(packed, *out);
    switch (inflated.how) {
        case deflate::Inflated::Whole: return out;
        // Cut to the bytes really written, so the unfilled end of the buffer is not taken for
        // data; the size then differs from the directory's and extract_from() reports damage.
        case deflate::Inflated::Short: out->resize(inflated.size); return out;
        case deflate::Inflated::TooLong: return refuse("the compressed data holds more than its stated size");
        case deflate::Inflated::NoMemory: return refuse("not enough memory for the model archive");
        case deflate::Inflated::Damaged: break;
    }
    return refuse("the compressed data is damaged");
}

// "{stem}.part" written, closed and renamed over `destination`; removed after a failure.
std::expected<void, ArchiveError> write_out(const fs::path& destination, std::span<const std::uint8_t> data) {
    // The last extension is replaced, not added to: "net.bin" is written as "net.part". It lies in
    // the destination's own directory, so the rename needs no copy and swaps the file in one step.
    fs::path part = destination;
    part.replace_extension("part");
    const auto& calls = fsx::FileCalls::system();
    // A part file left by a killed run goes first; the new one is made afresh, never through a
    // link planted in its place.
    if (::unlink(part.c_str()) != 0 && errno != ENOENT) return std::unexpected(system_error(errno));
    const int fd = calls.create_new(part);
    if (fd < 0) return std::unexpected(system_error(errno));
    auto written = fsx::write_all(calls, fd, {reinterpret_cast<const char*>(data.data()), data.size()}, part);
    // A write error may show only at close, so its result counts as much as the write's. errno is
    // saved at once, before later calls can overwrite it.
    const int closed = ::close(fd) == 0 ? 0 : errno;
    std::optional<ArchiveError> failed;
    // The first failure is the one reported, and the rename is tried only after both the write and
    // the close succeeded. Until then an existing destination keeps its old contents.
    if (!written) failed = ArchiveError::io(written.error().message(), written.error().kind());
    else if (closed != 0) failed = system_error(closed);
    else if (::rename(part.c_str(), destination.c_str()) != 0) failed = system_error(errno);
    // After a successful rename the part name is gone, so the removal below is for failures only.
    // The error was built before that unlink, which may change errno.
    if (!failed) return {};
    (void)::unlink(part.c_str());
    return std::unexpected(std::move(*failed));
}

}  // namespace

std::string ArchiveError::message() const {
    switch (variant_) {
        case Variant::Io: return "the archive could not be read: " + text_;
        case Variant::Invalid: return "not a usable archive: " + text_;
        case Variant::Missing: break;
    }
    return "the archive has no file called `" + text_ + "`";
}

ArchiveError format(std::string message) { return ArchiveError::invalid(std::move(message)); }

// FileSource takes the descriptor over right after the open, so it is closed on every way out of
// extract_from().
std::expected<std::uint64_t, ArchiveError> extract(const fs::path& archive, std::string_view wanted,
                                                   const fs::path& destination, std::uint64_t limit) {
    const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_error(errno));
    FileSource source(fd);
    return extract_from(source, wanted, destination, limit);
}

// Goes from the end record to the central directory, the wanted entry, its local header and then
// its data. Sizes are checked before buffers are made from them, and the destination is not
// touched until the unpacked bytes match the directory's size and CRC. The result is the number of
// bytes written.
std::expected<std::uint64_t, ArchiveError> extract_from(Source& archive, std::string_view wanted,
                                                        const fs::path& destination, std::uint64_t limit) {
    const auto length = archive.size();
    if (!length) return std::unexpected(length.error());
    if (*length < zip::END_SIZE) return refuse("this is not a zip file");
    // A comment of varying length may follow the end record, so a stretch of the file's tail is
    // searched for it, or the whole file when that is shorter.
    std::string tail(std::min<std::uint64_t>(*length, zip::END_SEARCH), '\0');
    if (auto r = archive.read(*length - tail.size(), tail); !r) return std::unexpected(r.error());
    const auto end = zip::find_end(tail);
    if (!end) return refuse("this is not a zip file");
    if (end->entries == MARK_16 || end->directory_size == MARK_32 || end->directory_offset == MARK_32)
        return refuse("zip64 archives are not supported");
    // The sum is taken in 64 bits: in 32 bits an offset of 0xfffffff0 and a size of 0x20 would
    // wrap to 0x10 and seem to fit.
    if (end->directory_size > MAX_DIRECTORY || std::uint64_t{end->directory_offset} + end->directory_size > *length)
        return refuse("the list of files is not where it says");
    std::string directory(end->directory_size, '\0');
    if (auto r = archive.read(end->directory_offset, directory); !r) return std::unexpected(r.error());

    const auto entry = find(directory, end->entries, wanted);
    if (!entry) return std::unexpected(entry.error());
    // Bit 0 of a zip entry's flags marks it as encrypted.
    if (entry->flags & 1) return refuse("encrypted files are not supported");
    if (entry->compressed == MARK_32 || entry->size == MARK_32) return refuse("zip64 files are not supported");
    // Both sizes are limited because each one sets the length of a buffer below.
    if (entry->compressed > limit || entry->size > limit) return refuse("the file in the archive is larger than allowed");
    // The local header has its own name and extra-field lengths, which may differ from the
    // directory's, so the start of the data has to be worked out from it. The sizes and CRC still
    // come from the directory, as a local header may leave them zero.
    std::string local(zip::LOCAL_SIZE, '\0');
    if (auto r = archive.read(entry->local_offset, local); !r) return std::unexpected(r.error());
    const auto data_offset = zip::local_data_offset(local);
    if (!data_offset) return refuse("the file's header is not where it says");
    if (entry->compressed > MAX_FILE) return refuse("the compressed model is too large");
    if (entry->size > MAX_FILE) return refuse("the extracted model is too large");

    auto packed = reserve_for_overwrite<deflate::Bytes>(entry->compressed, [] { return format("not enough memory for the model archive"); });
    if (!packed) return std::unexpected(packed.error());
    const std::span<char> packed_bytes(reinterpret_cast<char*>(packed->data()), packed->size());
    if (auto r = archive.read(std::uint64_t{entry->local_offset} + *data_offset, packed_bytes); !r)
        return std::unexpected(r.error());
    // The packed buffer is moved in, so a stored file comes back without a second buffer.
    auto data = unpack(std::move(*packed), *entry);
    if (!data) return std::unexpected(data.error());
    // The CRC is taken over the unpacked bytes, so stored and deflated files pass the same test.
    // The cheaper size comparison comes first.
    if (data->size() != entry->size || crc32(*data) != entry->crc) return refuse("the file in the archive is damaged");
    if (auto r = write_out(destination, *data); !r) return std::unexpected(r.error());
    return data->size();
}

}  // namespace zorva::denoise_core::archive
