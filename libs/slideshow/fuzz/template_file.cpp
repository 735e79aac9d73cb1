// libFuzzer over a slideshow template file's reader: the format and version checks, the
// playback, layout, overlay and title sections. A file it takes is written back as a template
// file's text, which must read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zorva/slideshow/template.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace templates = zorva::slideshow::templates;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto parsed = templates::parse(bytes);
    if (!parsed) return 0;
    const std::string text =
        templates::text_of(templates::doc(parsed->name.value_or("Fuzz"), parsed->description, parsed->look));
    if (!templates::parse(text)) std::abort();
    return 0;
}
