// The weights file's header: which tensors it holds and where, every entry checked against
// its shape and the file's length before anything is read.

#include <nlohmann/json.hpp>

#include "zorva/json/read.h"
#include "zorva/segment/weights.h"

namespace zorva::segment::weights {
namespace {

using Json = nlohmann::json;

// The reader keeps the later of two members of one name; a value that is no object has none.
const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The elements that are integers from 0 to 2^64 - 1 written without fraction or exponent: the
// reader gives those, and only those, as unsigned (larger ones and negative ones are not).
std::vector<std::uint64_t> unsigned_items(const Json* v) {
    std::vector<std::uint64_t> out;
    if (v == nullptr || !v->is_array()) return out;
    for (const Json& item : *v)
        if (item.is_number_unsigned()) out.push_back(item.get<std::uint64_t>());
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

std::expected<Entry, Error> entry_of(const std::string& name, const Json& v, const std::string& path,
                                     std::uint64_t data_start, std::uint64_t file_length) {
    const Json* found = member(v, "dtype");
    const std::string* dtype = found != nullptr && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
    if (dtype == nullptr || *dtype != "F32")
        return std::unexpected(model_error(name + ": unsupported dtype " +
                                           (dtype == nullptr ? std::string("None") : "Some(" + quoted(*dtype) + ")") +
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
    const auto doc = json::parse_value(header, HEADER_LIMIT);
    if (!doc) return std::unexpected(model_error(path + ": bad header: " + doc.error().message()));
    if (!doc->is_object()) return std::unexpected(model_error(path + ": bad header: invalid type: expected a map"));
    const std::uint64_t data_start = std::uint64_t(header.size()) + 8;
    Entries entries;
    // A map of the members: they come in byte-wise order of their names.
    for (const auto& [name, value] : doc->get_ref<const Json::object_t&>()) {
        if (name == "__metadata__") continue;
        auto e = entry_of(name, value, path, data_start, file_length);
        if (!e) return std::unexpected(e.error());
        entries.emplace(name, std::move(*e));
    }
    return entries;
}

}  // namespace zorva::segment::weights
