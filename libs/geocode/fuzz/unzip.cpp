// libFuzzer target over the zip extraction: any bytes give the entry, within its limit, or an
// Invalid error with a text, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "zorva/geocode/unzip.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

constexpr std::uint64_t LIMIT = 1 << 16;  // small, so that a few bytes can reach it

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const auto got = zorva::geocode::unzip::extract(all, "cities15000.txt", LIMIT);
    if (got)
        check(got->size() <= LIMIT);
    else
        check(got.error().kind() == zorva::base::ErrorKind::Invalid && !got.error().message().empty());
    return 0;
}
