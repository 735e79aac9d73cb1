// The weights file's header: which tensors it holds and where, every entry checked against
// its shape and the file's length before anything is read.

#include <limits>

#include "header_json.h"
#include "zorva/segment/weights.h"

namespace zorva::segment::weights {
namespace {

using header_json::Value;

const Value* member(const Value& object, std::string_view key) {
    const Value* found = nullptr;
    for (std::size_t i = 0; i < object.keys.size(); ++i)
        if (object.keys[i] == key) found = &object.items[i];  // the later of two counts
    return found;
}

std::vector<std::uint64_t> unsigned_items(const Value* v) {
    std::vector<std::uint64_t> out;
    if (v == nullptr || v->kind != Value::Kind::array) return out;
    for (const Value& item : v->items) {
        std::uint64_t n = 0;
        if (header_json::as_unsigned(item, n)) out.push_back(n);
    }
    return out;
}

// A text as a debugging print shows it: in double quotes, escaped.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    static constexpr char HEX[] = "0123456789abcdef";
                    out += "\\u{";
                    if (static_cast<unsigned char>(c) >= 16) out += HEX[static_cast<unsigned char>(c) >> 4];
                    out += HEX[static_cast<unsigned char>(c) & 15];
                    out += '}';
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::expected<Entry, Error> entry_of(const std::string& name, const Value& v, const std::string& path,
                                     std::uint64_t data_start, std::uint64_t file_length) {
    const Value* dtype = v.kind == Value::Kind::object ? member(v, "dtype") : nullptr;
    if (dtype == nullptr || dtype->kind != Value::Kind::text || dtype->text != "F32")
        return std::unexpected(model_error(
            name + ": unsupported dtype " +
            (dtype == nullptr || dtype->kind != Value::Kind::text ? std::string("None")
                                                                 : "Some(" + quoted(dtype->text) + ")") +
            " (the SAM 3 checkpoint is F32)"));
    Entry e;
    e.shape = unsigned_items(member(v, "shape"));
    const auto offsets = unsigned_items(member(v, "data_offsets"));
    if (offsets.size() != 2) return std::unexpected(model_error(name + ": bad data_offsets"));
    e.start = offsets[0];
    e.end = offsets[1];
    std::uint64_t bytes = 4;
    bool overflow = false;
    for (const std::uint64_t d : e.shape) overflow = overflow || __builtin_mul_overflow(bytes, d, &bytes);
    if (overflow || e.end < e.start || e.end - e.start != bytes)
        return std::unexpected(model_error(name + ": size does not match its shape"));
    std::uint64_t last = 0;
    if (__builtin_add_overflow(e.end, data_start, &last) || last > file_length)
        return std::unexpected(model_error(path + ": tensor " + name +
                                           " lies outside the file (incomplete or damaged download?)"));
    return e;
}

}  // namespace

std::expected<Entries, Error> parse_header(std::string_view header, const std::string& path,
                                           std::uint64_t file_length) {
    auto doc = header_json::parse(header);
    if (!doc) return std::unexpected(model_error(path + ": bad header: " + doc.error()));
    if (doc->kind != Value::Kind::object)
        return std::unexpected(model_error(path + ": bad header: invalid type: expected a map"));
    // Byte-wise order of the names, the later of two members of one name kept.
    std::map<std::string, const Value*> members;
    for (std::size_t i = 0; i < doc->keys.size(); ++i) members.insert_or_assign(doc->keys[i], &doc->items[i]);
    const std::uint64_t data_start = std::uint64_t(header.size()) + 8;
    Entries entries;
    for (const auto& [name, value] : members) {
        if (name == "__metadata__") continue;
        auto e = entry_of(name, *value, path, data_start, file_length);
        if (!e) return std::unexpected(e.error());
        entries.emplace(name, std::move(*e));
    }
    return entries;
}

}  // namespace zorva::segment::weights
