// libFuzzer target over the XML property-list reader: any bytes give a value tree or a failure
// with a text, never a crash; every tree stays within the nesting limit and every dictionary
// has one key per value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "zorva/foreign/plist.h"

namespace {

namespace fx = zorva::foreign;

void check(bool ok) {
    if (!ok) std::abort();
}

void walk(const fx::Plist& v, int depth) {
    check(depth <= fx::PLIST_MAX_DEPTH);
    if (v.is_dict()) check(v.keys.size() == v.items.size());
    for (const fx::Plist& item : v.items) walk(item, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const auto plist = fx::parse_plist(all);
    if (plist)
        walk(*plist, 1);
    else
        check(!plist.error().message.empty());
    return 0;
}
