// libFuzzer target over the Lightroom Lua settings reader: any bytes, read within the size
// and nesting limits, give a value tree or an error text, never a crash; every tree's keys
// are found again by Lua::get, and its numbers have a text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "zorva/foreign/lua_settings.h"

namespace {

namespace pi = zorva::foreign;

void check(bool ok) {
    if (!ok) std::abort();
}

void walk(const pi::Lua& v, int depth) {
    check(depth <= pi::LUA_MAX_DEPTH);
    if (const double* n = v.as_number()) check(!pi::lua_number_text(*n).empty());
    const pi::Lua::Table* t = v.as_table();
    if (!t) return;
    for (const pi::Lua& item : t->items) walk(item, depth + 1);
    for (const auto& [key, value] : t->entries) {
        check(v.get(key) != nullptr);
        walk(value, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = pi::parse_lua(text);
    if (parsed)
        walk(*parsed, 1);
    else
        check(!parsed.error().message.empty());
    return 0;
}
