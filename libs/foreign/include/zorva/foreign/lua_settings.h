#pragma once
// Lightroom's develop settings as Lua table text (template presets, a catalog's settings rows,
// local-adjustment templates) read into a value tree. Nothing is evaluated.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zorva/base/error.h"

namespace zorva::foreign {

inline constexpr std::size_t LUA_MAX_BYTES = std::size_t{16} << 20;
inline constexpr int LUA_MAX_DEPTH = 64;

struct Lua {
    enum class Kind { Nil, Bool, Number, Str, Table };
    struct Table {
        std::vector<Lua> items;                            // positional, in source order
        std::vector<std::pair<std::string, Lua>> entries;  // keyed, in source order, duplicates kept

        // Declared here and defined once Lua is complete: a table holds values of the type
        // that holds it.
        Table();
        Table(std::vector<Lua> items, std::vector<std::pair<std::string, Lua>> entries);
        Table(const Table&);
        Table(Table&&) noexcept;
        Table& operator=(const Table&);
        Table& operator=(Table&&) noexcept;
        ~Table();
    };

    std::variant<std::monostate, bool, double, std::string, Table> value;

    Kind kind() const { return static_cast<Kind>(value.index()); }
    const bool* as_bool() const { return std::get_if<bool>(&value); }
    const double* as_number() const { return std::get_if<double>(&value); }
    const std::string* as_str() const { return std::get_if<std::string>(&value); }
    const Table* as_table() const { return std::get_if<Table>(&value); }

    // The value of the first keyed entry of exactly that key; none for other kinds.
    const Lua* get(std::string_view key) const;

    friend bool operator==(const Lua&, const Lua&) = default;
};

inline Lua::Table::Table() = default;
inline Lua::Table::Table(std::vector<Lua> items_in, std::vector<std::pair<std::string, Lua>> entries_in)
    : items(std::move(items_in)), entries(std::move(entries_in)) {}
inline Lua::Table::Table(const Table&) = default;
inline Lua::Table::Table(Table&&) noexcept = default;
inline Lua::Table& Lua::Table::operator=(const Table&) = default;
inline Lua::Table& Lua::Table::operator=(Table&&) noexcept = default;
inline Lua::Table::~Table() = default;

inline bool operator==(const Lua::Table& a, const Lua::Table& b) {
    return a.items == b.items && a.entries == b.entries;
}

// The value of `return {...}`, `name = {...}` or a bare `{...}`; text after it is ignored.
// Errors are malformed, or too large past the size or nesting limit; their short texts, most
// with " at byte " and the offset where reading stopped.
std::expected<Lua, base::ErrorCause> parse_lua(std::string_view text);

// The shortest decimal text that reads back as `v`, never with an exponent: 1, 0.25,
// 0.0000001, -3, inf, -inf. Number keys of a table are written so.
std::string lua_number_text(double v);

}  // namespace zorva::foreign
