// The dataset folder's three files read whole, each within its cap.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "zorva/base/read_at.h"
#include "zorva/geocode/geonames.h"

namespace zorva::geocode {
namespace {

struct Read {
    std::string bytes;
    bool too_large = false;
};

// The file's bytes, or its errno; over `cap` bytes it is not read (`too_large`).
std::expected<Read, int> read_capped(const std::filesystem::path& path, std::uint64_t cap) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(errno);
    // A directory opens for reading without complaint, so it has to be turned away here; EISDIR
    // gives the user's message fitting words.
    if (!S_ISREG(st.st_mode)) return std::unexpected(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    Read out;
    if (static_cast<std::uint64_t>(st.st_size) > cap) {
        out.too_large = true;
        return out;
    }
    // One byte more than the size seen, to notice a file that grew meanwhile.
    std::expected<std::size_t, int> got = 0;
    // The callback can only return a length, so a failed read leaves the string empty and hands
    // its errno out through `got`.
    out.bytes.resize_and_overwrite(static_cast<std::size_t>(st.st_size) + 1, [&](char* data, std::size_t size) {
        got = base::read_at(fd, data, size, 0);
        return got ? *got : 0;
    });
    if (!got) return std::unexpected(got.error());
    // Catches a file that grew past the cap after `fstat`: one seen at exactly `cap` bytes has
    // room for `cap` + 1, and filling that room proves it is over.
    if (*got > cap) {
        out.too_large = true;
        out.bytes.clear();
        return out;
    }
    return out;
}

// Folds every failure into "absent", so a bad optional file costs only the division or country
// names, never the load.
std::optional<std::string> optional_file(const std::filesystem::path& path) {
    auto read = read_capped(path, MAX_OPTIONAL_BYTES);
    if (!read || read->too_large) return std::nullopt;
    return std::move(read->bytes);
}

}  // namespace

std::expected<GeoNames, GeocodeError> GeoNames::load(const std::filesystem::path& folder) {
    const auto cities = read_capped(folder / CITIES_FILE, MAX_CITIES_BYTES);
    if (!cities)
        return std::unexpected(GeocodeError::missing("the place names aren't downloaded (" +
                                                     std::generic_category().message(cities.error()) + ")"));
    if (cities->too_large) return std::unexpected(GeocodeError::invalid("the place names file is too large"));
    const auto divisions = optional_file(folder / DIVISIONS_FILE);
    const auto countries = optional_file(folder / COUNTRIES_FILE);
    // The texts need to live only until this returns, as the index keeps its own strings and no
    // views into them.
    auto out = parse(cities->bytes, divisions, countries);
    // Parsing skips bad lines without an error, so a file of pure rubbish shows only as an empty
    // list.
    if (out.cities_.empty()) return std::unexpected(GeocodeError::invalid("the place names file holds no places"));
    return out;
}

}  // namespace zorva::geocode
