// The wire decoder: one pass over each message, appending only the kept fields, every list
// checked against its cap before it grows.

#include "zorva/denoise/onnx_proto.h"

#include <bit>
#include <cstring>
#include <new>
#include <string_view>

#include "zorva/base/unicode.h"

namespace zorva::denoise::onnx_proto {

namespace {

constexpr std::uint64_t MAX_FIELDS = std::uint64_t{1} << 27;
// Counted in bytes, not characters.
constexpr std::size_t MAX_TEXT = 4096;
constexpr std::size_t MAX_GRAPH_LIST = 2048;
constexpr std::size_t MAX_NODE_INPUTS = 4;
constexpr std::size_t MAX_NODE_OUTPUTS = 2;
constexpr std::size_t MAX_ATTRIBUTES = 16;
constexpr std::size_t MAX_INTS = 16;
constexpr std::size_t MAX_DIMS = 8;
// Matches MAX_RAW: 2^27 floats of 4 bytes are 2^29 bytes, so both ways of storing weights have the
// same ceiling.
constexpr std::size_t MAX_FLOATS = std::size_t{1} << 27;
constexpr std::size_t MAX_RAW = std::size_t{1} << 29;
constexpr std::size_t MAX_SHAPE_DIMS = 8;

// Protobuf's wire types. The eight-byte type is skipped in Fields::next, and the old group markers
// are refused there.
constexpr std::uint8_t VARINT = 0;
constexpr std::uint8_t LENGTH = 2;
constexpr std::uint8_t FIXED32 = 5;

using Done = std::expected<void, NetError>;

std::unexpected<NetError> malformed() { return std::unexpected(net::invalid("malformed or oversized ONNX protobuf")); }
std::unexpected<NetError> unknown_attribute_value() { return std::unexpected(net::unsupported("unknown attribute value")); }
std::unexpected<NetError> external_data() { return std::unexpected(net::unsupported("external tensor data")); }

// Little-endian groups of 7 bits, at most 10 bytes, the tenth at most 1.
std::expected<std::uint64_t, NetError> read_varint(Bytes& rest) {
    std::uint64_t value = 0;
    for (std::size_t n = 0;; ++n) {
        // An empty rest here means the number was cut off in the middle, since a finished one has
        // already returned.
        if (rest.empty() || n == 10) return malformed();
        const std::uint8_t b = rest[0];
        // The view belongs to the caller, so each byte read moves the caller's position forward.
        rest = rest.subspan(1);
        // Nine bytes carry 63 bits, which leaves room for a single bit in the tenth. The test also
        // refuses a tenth byte that announces another.
        if (n == 9 && b > 1) return malformed();
        // The low group comes first: the bytes 0xAC 0x02 give 44 + (2 << 7) = 300.
        value |= std::uint64_t{b & 0x7Fu} << (7 * n);
        if (!(b & 0x80)) return value;
    }
}

// Reads every field of `bytes` with `on_field`.
template <class OnField>
Done each_field(Bytes bytes, OnField&& on_field) {
    // Three results are kept apart: a decoding error, the end of the message (an empty optional)
    // and a field. The first failure from the reader or from on_field stops the pass and is handed
    // on unchanged.
    Fields fields(bytes);
    for (;;) {
        auto f = fields.next();
        if (!f) return std::unexpected(std::move(f.error()));
        if (!*f) return {};
        if (auto r = on_field(**f); !r) return r;
    }
}

template <class T>
Done append(std::vector<T>& list, std::size_t cap, T value) {
    if (list.size() >= cap) return malformed();
    list.push_back(std::move(value));
    return {};
}

// The same for a nested message: a full list is refused before the message is read.
template <class T, class Parse>
Done append_parsed(std::vector<T>& list, std::size_t cap, Parse&& parse) {
    if (list.size() >= cap) return malformed();
    auto value = parse();
    if (!value) return std::unexpected(std::move(value.error()));
    list.push_back(std::move(*value));
    return {};
}

// The length is tested first, so the UTF-8 check never runs over more than MAX_TEXT bytes. The
// result is a copy and doesn't depend on the input staying alive.
std::expected<std::string, NetError> text(const Field& f) {
    if (f.bytes.size() > MAX_TEXT) return malformed();
    std::string_view view(reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size());
    if (!base::is_valid_utf8(view)) return malformed();
    return std::string(view);
}

// A single varint or a packed run of them.
Done integers(const Field& f, std::vector<std::int64_t>& out, std::size_t cap) {
    // Protobuf writes a negative integer as the 64-bit two's complement, and the cast brings it
    // back: ten bytes that decode to 2^64 - 1 become -1.
    if (f.wire == VARINT) return append(out, cap, static_cast<std::int64_t>(f.varint));
    if (f.wire != LENGTH) return malformed();
    Bytes rest = f.bytes;
    // Values are added to those from earlier fields of the same list, so the cap holds for the sum
    // however the list is split up.
    while (!rest.empty()) {
        auto value = read_varint(rest);
        if (!value) return std::unexpected(std::move(value.error()));
        if (auto r = append(out, cap, static_cast<std::int64_t>(*value)); !r) return r;
    }
    return {};
}

// Stricter than the other messages: a field it doesn't know is an error and not skipped, so an
// attribute whose meaning would be lost can't pass unnoticed.
std::expected<AttributeProto, NetError> attribute(Bytes bytes) {
    AttributeProto a;
    bool have_type = false;
    auto r = each_field(bytes, [&](const Field& f) -> Done {
        switch (f.number) {
            case 1: {
                if (f.wire != LENGTH) return unknown_attribute_value();
                auto t = text(f);
                if (!t) return std::unexpected(std::move(t.error()));
                a.name = std::move(*t);
                return {};
            }
            case 2:
                // a.f being set already means the field came twice, which is refused. The integer
                // below has no such test, so a repeated one replaces the earlier.
                if (f.wire != FIXED32 || a.f) return unknown_attribute_value();
                a.f = std::bit_cast<float>(f.bits);
                return {};
            case 3:
                if (f.wire != VARINT) return unknown_attribute_value();
                a.i = static_cast<std::int64_t>(f.varint);
                return {};
            case 4:
                if (f.wire != LENGTH) return unknown_attribute_value();
                if (f.bytes.size() > MAX_TEXT) return malformed();
                // Kept as plain bytes, without the UTF-8 check that the name goes through.
                a.s.assign(reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size());
                return {};
            case 8: return integers(f, a.ints, MAX_INTS);
            case 20:
                if (f.wire != VARINT || have_type) return unknown_attribute_value();
                // The ONNX types float, int, string and ints, the four whose values this decoder
                // keeps. The type is not compared here with the value fields present.
                if (f.varint != 1 && f.varint != 2 && f.varint != 3 && f.varint != 7) return unknown_attribute_value();
                have_type = true;
                a.type = f.varint;
                return {};
            default: return unknown_attribute_value();
        }
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return a;
}

std::expected<NodeProto, NetError> node(Bytes bytes) {
    NodeProto n;
    auto r = each_field(bytes, [&](const Field& f) -> Done {
        // What is kept from a node is length-delimited, so anything else is skipped without an
        // error.
        if (f.wire != LENGTH) return {};
        switch (f.number) {
            case 1:
            case 2: {
                auto t = text(f);
                if (!t) return std::unexpected(std::move(t.error()));
                // Inputs and outputs are read alike but have their own caps: a fifth input or a
                // third output is refused.
                return f.number == 1 ? append(n.input, MAX_NODE_INPUTS, std::move(*t))
                                     : append(n.output, MAX_NODE_OUTPUTS, std::move(*t));
            }
            case 4: {
                auto t = text(f);
                if (!t) return std::unexpected(std::move(t.error()));
                n.op_type = std::move(*t);
                return {};
            }
            case 5: return append_parsed(n.attribute, MAX_ATTRIBUTES, [&] { return attribute(f.bytes); });
            case 7:
                // An empty domain stands for the standard ONNX operators and is accepted; any
                // other text would give op_type a different meaning.
                if (!f.bytes.empty()) return std::unexpected(net::unsupported("a custom operator domain"));
                return {};
            default: return {};
        }
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return n;
}

// Collects the tensor's fields without relating them to each other: whether the dimensions match
// the amount of data is not tested here.
std::expected<TensorProto, NetError> tensor(Bytes bytes) {
    TensorProto t;
    auto r = each_field(bytes, [&](const Field& f) -> Done {
        switch (f.number) {
            case 1: return integers(f, t.dims, MAX_DIMS);
            case 2:
                if (f.wire != VARINT) return {};
                // Keeps the value within a signed 32-bit integer, so the cast below can't change
                // it.
                if (f.varint >= (std::uint64_t{1} << 31)) return malformed();
                t.data_type = static_cast<std::int32_t>(f.varint);
                return {};
            case 4:
                if (f.wire == FIXED32) return append(t.float_data, MAX_FLOATS, std::bit_cast<float>(f.bits));
                if (f.wire != LENGTH) return {};
                // The number of new floats is compared with the room left, before any is added.
                // The subtraction can't go below zero, because no path lets the list pass
                // MAX_FLOATS.
                if (f.bytes.size() % 4 != 0 || f.bytes.size() / 4 > MAX_FLOATS - t.float_data.size()) return malformed();
                for (std::size_t at = 0; at < f.bytes.size(); at += 4) {
                    std::uint32_t bits = 0;
                    // Copied rather than read through a float pointer, since data inside a message
                    // need not be aligned to 4 bytes.
                    std::memcpy(&bits, f.bytes.data() + at, 4);
                    t.float_data.push_back(std::bit_cast<float>(bits));
                }
                return {};
            case 8: {
                if (f.wire != LENGTH) return {};
                auto name = text(f);
                if (!name) return std::unexpected(std::move(name.error()));
                t.name = std::move(*name);
                return {};
            }
            case 9:
                if (f.wire != LENGTH) return {};
                if (f.bytes.size() > MAX_RAW) return malformed();
                // Stores a view and not a copy, which spares a second set of weights in memory.
                // The model's bytes must therefore outlive the returned graph.
                t.raw_data = f.bytes;
                return {};
            // Refused in whatever form it appears, because the values would then live outside the
            // model's bytes.
            case 13: return external_data();
            case 14:
                // Location 0 is the default, meaning the data is in the model, and may be written
                // out.
                if (f.wire == VARINT && f.varint != 0) return external_data();
                return {};
            default: return {};
        }
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return t;
}

// The second dimension of a tensor's shape, when written as a number.
std::expected<std::optional<std::uint64_t>, NetError> channel_dimension(Bytes shape) {
    std::size_t dims = 0;
    std::optional<std::uint64_t> channels;
    auto r = each_field(shape, [&](const Field& f) -> Done {
        if (f.number != 1 || f.wire != LENGTH) return {};
        // Every dimension is counted, even those not looked into, so the cap covers the whole
        // shape.
        if (++dims > MAX_SHAPE_DIMS) return malformed();
        // In ONNX's usual batch, channels, height, width order the second is the channels: a shape
        // of 1, 4, 256, 256 gives 4.
        if (dims != 2) return {};
        return each_field(f.bytes, [&](const Field& d) -> Done {
            // A dimension given by name has no number and leaves the result empty; a written 0 is
            // treated as unknown too.
            if (d.number == 1 && d.wire == VARINT) channels = d.varint == 0 ? std::nullopt : std::optional(d.varint);
            return {};
        });
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return channels;
}

std::expected<ValueInfoProto, NetError> value_info(Bytes bytes) {
    ValueInfoProto v;
    auto r = each_field(bytes, [&](const Field& f) -> Done {
        if (f.wire != LENGTH) return {};
        if (f.number == 1) {
            auto name = text(f);
            if (!name) return std::unexpected(std::move(name.error()));
            v.name = std::move(*name);
            return {};
        }
        if (f.number != 2) return {};
        return each_field(f.bytes, [&](const Field& type) -> Done {
            if (type.number != 1 || type.wire != LENGTH) return {};
            // Element type and shape may come in either order, so both are gathered first and
            // judged together after the pass.
            std::uint64_t element = 0;
            std::optional<std::uint64_t> channels;
            auto t = each_field(type.bytes, [&](const Field& g) -> Done {
                if (g.number == 1 && g.wire == VARINT) element = g.varint;
                if (g.number == 2 && g.wire == LENGTH) {
                    auto c = channel_dimension(g.bytes);
                    if (!c) return std::unexpected(std::move(c.error()));
                    channels = *c;
                }
                return {};
            });
            if (!t) return t;
            // Element type 1 is the 32-bit float. For any other type the channel count is dropped,
            // while the name is still kept.
            v.channels = element == 1 ? channels : std::nullopt;
            return {};
        });
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return v;
}

std::expected<Graph, NetError> graph(Bytes bytes) {
    Graph g;
    auto r = each_field(bytes, [&](const Field& f) -> Done {
        // Placed before the wire test, so sparse weights are reported whatever their form instead
        // of being skipped as unknown.
        if (f.number == 15) return std::unexpected(net::unsupported("sparse initializers"));
        if (f.wire != LENGTH) return {};
        switch (f.number) {
            case 1: return append_parsed(g.node, MAX_GRAPH_LIST, [&] { return node(f.bytes); });
            case 5: return append_parsed(g.initializer, MAX_GRAPH_LIST, [&] { return tensor(f.bytes); });
            case 11: return append_parsed(g.input, MAX_GRAPH_LIST, [&] { return value_info(f.bytes); });
            // The cap of 1 makes a second graph output an error.
            case 12: return append_parsed(g.output, 1, [&] { return value_info(f.bytes); });
            default: return {};
        }
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return g;
}

}  // namespace

std::expected<std::uint64_t, NetError> Fields::varint() { return read_varint(rest_); }

// The count comes from the input, so it is compared in full 64 bits before the view is cut; asking
// a span for more than it holds is undefined.
std::expected<Bytes, NetError> Fields::take(std::uint64_t count) {
    if (count > rest_.size()) return malformed();
    Bytes taken = rest_.first(count);
    rest_ = rest_.subspan(count);
    return taken;
}

std::expected<std::optional<Field>, NetError> Fields::next() {
    // An empty optional marks the regular end, which a caller can tell from a failure.
    if (rest_.empty()) return std::optional<Field>{};
    if (++read_ > MAX_FIELDS) return malformed();
    auto key = varint();
    if (!key) return std::unexpected(std::move(key.error()));
    // A protobuf key fits in 32 bits, and field number 0 is not allowed.
    if (*key >= (std::uint64_t{1} << 32) || (*key >> 3) == 0) return malformed();
    Field f;
    // The low three bits are the wire type and the rest is the number: 0x3A is 58, so field 7 with
    // wire type 2, the one decode looks for.
    f.number = static_cast<std::uint32_t>(*key >> 3);
    f.wire = static_cast<std::uint8_t>(*key & 7);
    switch (f.wire) {
        case VARINT: {
            auto v = varint();
            if (!v) return std::unexpected(std::move(v.error()));
            f.varint = *v;
            break;
        }
        case 1: {
            // The eight bytes are stepped over to keep the position right. The field is still
            // returned with its number and wire type, but no value.
            auto skipped = take(8);
            if (!skipped) return std::unexpected(std::move(skipped.error()));
            break;
        }
        case LENGTH: {
            auto length = varint();
            if (!length) return std::unexpected(std::move(length.error()));
            auto bytes = take(*length);
            if (!bytes) return std::unexpected(std::move(bytes.error()));
            // A view into the message. Nested messages are decoded by giving this view to
            // each_field again.
            f.bytes = *bytes;
            break;
        }
        case FIXED32: {
            auto word = take(4);
            if (!word) return std::unexpected(std::move(word.error()));
            std::memcpy(&f.bits, word->data(), 4);
            break;
        }
        // Without a known wire type the length is unknown too, so there is no way to skip to the
        // next field.
        default: return malformed();
    }
    return f;
}

// Finds the model's graph field and decodes it, skipping the other top-level fields.
std::expected<Graph, NetError> decode(Bytes model) {
    if (model.size() >= MAX_INPUT_BYTES) return malformed();
    // The nested decoders grow vectors and strings without catching anything, so this one handler
    // covers allocation failures in all of them.
    try {
        std::optional<Graph> found;
        auto r = each_field(model, [&](const Field& f) -> Done {
            if (f.number != 7 || f.wire != LENGTH) return {};
            // Protobuf readers would normally merge a repeated message; here a second graph is
            // refused, so the result comes from exactly one.
            if (found) return malformed();
            auto g = graph(f.bytes);
            if (!g) return std::unexpected(std::move(g.error()));
            found = std::move(*g);
            return {};
        });
        if (!r) return std::unexpected(std::move(r.error()));
        // Also the outcome for an empty input, which reads as a message without fields.
        if (!found) return malformed();
        return std::move(*found);
    } catch (const std::bad_alloc&) {
        return std::unexpected(net::invalid("not enough memory to load the model"));
    }
}

}  // namespace zorva::denoise::onnx_proto
