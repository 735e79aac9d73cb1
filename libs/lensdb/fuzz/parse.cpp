// libFuzzer entry: the XML tree and the lens-database reader on arbitrary bytes, and each
// profile read turned into a lens model.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zorva/lensdb/lensdb.h"
#include "zorva/lensdb/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)zorva::lensdb::xml::parse(bytes);
    if (auto db = zorva::lensdb::LensDb::parse(bytes)) {
        const zorva::lensdb::Shot shot{.aperture = 4.0, .distance = 2.0, .focal_length = 35, .width = 600, .height = 400};
        for (const auto& p : db->lenses) (void)p.correction(shot);
        for (const auto& c : db->cameras) (void)db->find_lens(c.maker, c.model, &c);
    }
    return 0;
}
