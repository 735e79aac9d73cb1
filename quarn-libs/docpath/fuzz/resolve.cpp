// libFuzzer: resolve, with and without a base, never crashes on any bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "quarn/docpath/docpath.h"

// The input is the stored text, then optionally a NUL byte and the base.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view stored = input.substr(0, nul);
    if (nul != std::string_view::npos) (void)quarn::docpath::resolve(stored, input.substr(nul + 1));
    (void)quarn::docpath::resolve(stored);
    (void)quarn::docpath::parse(input, true);
    return 0;
}
