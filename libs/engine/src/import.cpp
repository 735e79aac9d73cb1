/*
 * Tells by the extension alone, without opening the file, whether a path can be imported, and
 * gives the current time as the catalog's civil text.
 */
#include "zorva/engine/import.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>

#include "zorva/base/unicode.h"
#include "zorva/catalog/dates/dates.h"

namespace zorva::engine::import {
namespace {

// Entries are lower case and without the dot, as is_supported() compares them after lowering:
// "IMG.JPG" gives ".JPG", then "jpg".
constexpr std::array<std::string_view, 36> PHOTO_EXTENSIONS = {
    "jpg", "jpeg", "png", "tif", "tiff", "webp", "dng", "cr2", "cr3", "nef", "nrw", "arw",
    "raf", "orf", "rw2", "rwl", "raw", "pef", "srw", "psd", "jxl", "gif", "bmp", "heic",
    "heif", "avif", "iiq", "crw", "mrw", "x3f", "kdc", "mos", "erf", "3fr", "fff", "mef"};

}  // namespace

bool is_supported(const std::filesystem::path& path) {
    auto extension = path.extension().native();
    if (extension.size() < 2) return false;  // none, or a lone dot
    auto text = base::to_valid_utf8(std::string_view(extension).substr(1));
    // Lowers ASCII letters only, so the result does not depend on the locale.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return std::find(PHOTO_EXTENSIONS.begin(), PHOTO_EXTENSIONS.end(), text) != PHOTO_EXTENSIONS.end();
}

std::string system_clock() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A clock before 1970 is taken as second 0.
    return catalog::dates::civil(seconds < 0 ? 0 : seconds);
}

}  // namespace zorva::engine::import
