/*
 * Loads a display profile from disk: it asks for the file's size, refuses one over the limit,
 * reads the bytes and has DisplayProfile::from_icc parse them. The result is shared and const, so
 * its holders can use one profile without copying it.
 */
#include <filesystem>
#include <fstream>
#include <vector>

#include "display_engine.h"

namespace zorva::codecs::display {

std::expected<std::shared_ptr<const DisplayProfile>, Error> load_display_profile(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return std::unexpected(Error::colour(base::ErrorKind::Io, "can't read the display profile " + path));
    // Refused before reading: the message needs only the size.
    // Refused before reading.
    if (size > MAX_PROFILE_BYTES) return std::unexpected(Error::colour(base::ErrorKind::TooLarge, too_large_message(size)));
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // A file that shrank after its size was taken gives a short read, which sets the stream's fail
    // state and ends as an Io error.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        return std::unexpected(Error::colour(base::ErrorKind::Io, "can't read the display profile " + path));
    }
    auto profile = DisplayProfile::from_icc(bytes);
    if (!profile) return std::unexpected(profile.error());
    return std::make_shared<const DisplayProfile>(std::move(*profile));
}

}  // namespace zorva::codecs::display
