// libFuzzer over the "catalog.json" reader: it never fails, every entry it accepts is a valid
// recogniser with a download, and every warning is well-formed UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "zorva/base/unicode.h"
#include "zorva/faces/known/catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorva::faces;
    const auto c = catalog::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (c.entries.size() > catalog::MAX_MODELS) std::abort();
    for (const auto& e : c.entries) {
        if (!manifest::validate(e.manifest) || e.manifest.role != manifest::Role::Embedder || !e.download()) std::abort();
        if (!e.url.starts_with("https://") || !e.file.ends_with(".onnx")) std::abort();
    }
    for (const auto& w : c.warnings)
        if (!zorva::base::is_valid_utf8(w)) std::abort();
    return 0;
}
