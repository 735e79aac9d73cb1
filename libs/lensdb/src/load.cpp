// Loading a folder of lens-calibration files. Each file is opened without blocking and must
// be a regular file on the open descriptor: a FIFO or device named "*.xml" would otherwise
// hold the load forever. Reading stops one byte past the limit, since a file can grow after
// its size was read.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "document.h"
#include "zorva/base/unicode.h"
#include "zorva/lensdb/lensdb.h"

namespace zorva::lensdb {

namespace fs = std::filesystem;

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The system's refusal with its text.
Error refused(int err) { return Error::from_errno(err, std::strerror(err)); }

std::expected<std::string, Error> read_file(const fs::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(refused(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(refused(errno));
    if (!S_ISREG(st.st_mode)) return std::unexpected(Error::io("not a regular file"));
    if (static_cast<std::uint64_t>(st.st_size) > MAX_FILE_BYTES) return std::unexpected(Error::too_large());
    // Room for the size read and a byte more, grown if the file grew, never past the limit.
    std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() > MAX_FILE_BYTES) break;
            bytes.resize(std::min(bytes.size() * 2, MAX_FILE_BYTES + 1));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(refused(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > MAX_FILE_BYTES) return std::unexpected(Error::too_large());
    bytes.resize(got);
    // Files are UTF-8; an ill-formed sequence becomes U+FFFD.
    if (!base::is_valid_utf8(bytes)) bytes = base::to_valid_utf8(bytes);
    return bytes;
}

bool is_xml(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext.size() == 4 && ext[0] == '.' && (ext[1] | 0x20) == 'x' && (ext[2] | 0x20) == 'm' && (ext[3] | 0x20) == 'l';
}

}  // namespace

std::expected<Loaded, Error> LensDb::load_dir(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return std::unexpected(Error::from_errno(ec.value(), base::to_valid_utf8(folder.string()) + ": " + ec.message()));
    std::vector<fs::path> files;
    // An entry that cannot be read ends the listing quietly: what was listed is loaded.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        if (is_xml(it->path())) files.push_back(it->path());
    std::ranges::sort(files);
    if (files.size() > MAX_FILES) files.resize(MAX_FILES);

    Loaded out;
    for (const auto& path : files) {
        const auto text = read_file(path);
        auto db = text ? read_document(*text, true) : std::unexpected(text.error());
        if (!db) {
            out.skipped.push_back({base::to_valid_utf8(path.string()), std::move(db.error())});
            continue;
        }
        std::ranges::move(db->cameras, std::back_inserter(out.db.cameras));
        std::ranges::move(db->lenses, std::back_inserter(out.db.lenses));
    }
    return out;
}

}  // namespace zorva::lensdb
