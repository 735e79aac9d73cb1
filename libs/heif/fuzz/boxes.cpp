// libFuzzer entry: the box walker, item structure, properties, grids and the parameter-set
// reader over arbitrary bytes (no picture decoding).
#include <cstddef>
#include <cstdint>
#include <span>

#include "zorva/heif/container.h"
#include "zorva/heif/vui.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorva::heif;
    const std::span<const std::uint8_t> bytes(data, size);
    (void)probe_sizes(bytes);
    const auto c = Container::open(bytes);
    if (!c) return 0;
    for (const std::uint32_t id : {c->primary(), c->primary() + 1, 1u, 2u}) {
        const auto props = c->properties(id);
        if (!props) continue;
        (void)c->coded_size(id, *props);
        (void)c->grid(id);
        (void)c->alpha_item(id);
        (void)c->exif(id);
        (void)c->xmp_item(id);
        (void)size_after(1000, 1000, props->transforms);
        if (const auto d = c->data(id); d && props->hvcc) {
            (void)split_nal_units(*props->hvcc, *d);
        }
        if (props->hvcc) {
            (void)vui::coded_sizes(props->hvcc->nal_units);
            (void)vui::signal(props->hvcc->nal_units);
        }
    }
    // The parameter-set reader straight over the input as well.
    const std::span<const std::uint8_t> one[] = {bytes};
    (void)vui::coded_sizes(one);
    (void)vui::signal(one);
    return 0;
}
