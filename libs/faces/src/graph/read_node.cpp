/*
 * Reads one ONNX node from the wire format: its operator, its input and output names and its
 * attributes. `read_node` takes field headers from the shared walker and gives each attribute to
 * `read_attribute`, which gathers the values it meets and picks one when the message ends. Packed
 * lists go through `packed_floats` or `packed_varints`. List values are charged to a budget in the
 * LoadWalk that carries over from node to node, so many short lists count together.
 */
#include <bit>
#include <cstring>

#include "graph/reader.h"
#include "try.h"

namespace zorva::faces::graph::detail {

namespace {

using onnx::Field;

bool node_bytes_field(const Field& f) { return f.wire == Field::Wire::Bytes; }

// Numbers were consumed along with their header, so a Bytes payload is the one thing that may
// still lie ahead of the walker.
std::expected<void, onnx::ProbeError> step_past(LoadWalk& walk, const Field& f) {
    if (node_bytes_field(f)) return walk.walker.skip_to(f.end);
    return {};
}

// How many varints a packed payload holds (bytes without the continuation bit), within
// `most`: only for reserving, never trusted for the values themselves.
std::size_t packed_count(std::span<const std::uint8_t> bytes, const Field& f, std::size_t most) {
    // A field's end comes from the file and may lie past the data, so the scan stops at the nearer
    // of the two. The payload 96 01 05 (hex) counts 2, since 01 and 05 have the top bit clear.
    const std::uint64_t stop = std::min<std::uint64_t>(f.end, bytes.size());
    std::size_t n = 0;
    for (std::uint64_t i = f.start; i < stop && n < most; ++i) n += (bytes[i] & 0x80) == 0;
    return n;
}

constexpr std::uint8_t ATTR_FLOAT = 1, ATTR_INT = 2, ATTR_STRING = 3, ATTR_FLOATS = 6, ATTR_INTS = 7;

// Holds a slot for each supported kind, because the field naming the type may come before or after
// the value. A type left at 0 ends up as OtherAttr.
struct AttributeRead {
    std::string name;
    float f = 0.0f;
    std::int64_t i = 0;
    std::string s;
    std::vector<float> floats;
    std::vector<std::int64_t> ints;
    std::uint64_t type = 0;
};

// Compares before subtracting, as the unsigned budget would otherwise wrap: with 6 left, a charge
// of 7 fails and the 6 remain.
std::expected<void, onnx::ProbeError> charge_attribute(LoadWalk& walk, std::uint64_t n) {
    if (n > walk.attribute_budget) return load_fault("attribute lists are too large");
    walk.attribute_budget -= n;
    return {};
}

// Copies straight from `walk.bytes` without moving the walker, so the caller must still step past
// the field. Field offsets have to be offsets into those bytes.
std::expected<void, onnx::ProbeError> packed_floats(LoadWalk& walk, const Field& field, std::vector<float>& out) {
    const std::uint64_t length = field.end - field.start;
    if (length > Limits::PACKED_FLOAT_BYTES) return load_fault("a field is larger than allowed");
    if (field.end > walk.bytes.size()) return load_fault("file ends inside a field");
    // A length of 12 is three floats; 10 is refused. Values already in `out` count towards the
    // limit, since one list may be spread over several fields.
    if (length % 4 != 0 || out.size() + length / 4 > Limits::LIST_VALUES)
        return load_fault("an attribute float list is invalid or too long");
    ZF_DO(charge_attribute(walk, length / 4));
    const std::uint8_t* at = walk.bytes.data() + field.start;
    out.reserve(out.size() + length / 4);
    for (std::uint64_t k = 0; k < length / 4; ++k, at += 4) {
        std::uint32_t bits;
        // The payload may start at any offset, so the four bytes are copied instead of read
        // through a float pointer. They are taken in the host's byte order, which has to be
        // little-endian like the wire's.
        std::memcpy(&bits, at, 4);
        out.push_back(std::bit_cast<float>(bits));
    }
    return {};
}

std::expected<std::pair<std::string, Attr>, onnx::ProbeError> read_attribute(LoadWalk& walk, std::uint64_t end) {
    onnx::Walker& w = walk.walker;
    AttributeRead a;
    for (;;) {
        ZF_TRY(next, w.next(end));
        if (!*next) break;
        const Field& f = **next;
        const bool bytes = node_bytes_field(f);
        switch (f.number) {
        case 1:
            if (bytes) {
                ZF_TRY(name, w.string(f.start, f.end));
                a.name = std::move(*name);
            }
            break;
        case 2:
            if (f.wire == Field::Wire::Fixed32) a.f = std::bit_cast<float>(static_cast<std::uint32_t>(f.value));
            break;
        case 3:
            // Negative numbers travel as 64-bit two's complement, so the value 2⁶⁴ − 1 becomes −1.
            if (f.wire == Field::Wire::Varint) a.i = static_cast<std::int64_t>(f.value);
            break;
        case 4:
            if (bytes) {
                ZF_TRY(text, w.string(f.start, f.end));
                a.s = std::move(*text);
            }
            break;
        case 7:
            // A repeated float may arrive one per field or packed into one payload; both forms
            // append to the same list in file order.
            if (f.wire == Field::Wire::Fixed32) {
                if (a.floats.size() >= Limits::LIST_VALUES) return load_fault("an attribute float list is too long");
                ZF_DO(charge_attribute(walk, 1));
                a.floats.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(f.value)));
            } else if (bytes) {
                ZF_DO(packed_floats(walk, f, a.floats));
            }
            break;
        case 8:
            if (f.wire == Field::Wire::Varint) {
                if (a.ints.size() >= Limits::LIST_VALUES) return load_fault("a list is too long");
                ZF_DO(charge_attribute(walk, 1));
                a.ints.push_back(static_cast<std::int64_t>(f.value));
            } else if (bytes) {
                // Hands over the budget itself, because the number of values isn't known until
                // they are decoded.
                ZF_DO(packed_varints(walk, f, Limits::LIST_VALUES, a.ints, &walk.attribute_budget));
            }
            break;
        case 20:
            if (f.wire == Field::Wire::Varint) a.type = f.value;
            break;
        default:
            break;
        }
        ZF_DO(step_past(walk, f));
    }
    // The declared type decides, not which slots were filled: a type of INTS with just a float
    // present gives an empty list, and an unsupported type gives OtherAttr instead of an error.
    Attr value = OtherAttr{};
    switch (a.type) {
    case ATTR_FLOAT: value = a.f; break;
    case ATTR_INT: value = a.i; break;
    case ATTR_STRING: value = std::move(a.s); break;
    case ATTR_FLOATS: value = std::move(a.floats); break;
    case ATTR_INTS: value = std::move(a.ints); break;
    default: break;
    }
    return std::pair(std::move(a.name), std::move(value));
}

}  // namespace

// Unlike `packed_floats`, this decodes through the walker, which must stand at the start of the
// payload and ends at `field.end`. `most` bounds the whole of `out`, including what it held
// before; a null budget means no shared charge.
std::expected<void, onnx::ProbeError> packed_varints(LoadWalk& walk, const Field& field, std::size_t most,
                                                     std::vector<std::int64_t>& out, std::uint64_t* shared_budget) {
    onnx::Walker& w = walk.walker;
    // The test keeps the unsigned subtraction from wrapping when `out` is already full.
    std::size_t room = most > out.size() ? most - out.size() : 0;
    if (shared_budget) room = static_cast<std::size_t>(std::min<std::uint64_t>(room, *shared_budget));
    out.reserve(out.size() + packed_count(walk.bytes, field, room));
    while (w.position() < field.end) {
        if (out.size() >= most) return load_fault("a list is too long");
        if (shared_budget) {
            if (*shared_budget == 0) return load_fault("attribute lists are too large");
            --*shared_budget;
        }
        ZF_TRY(value, w.varint());
        // `varint` isn't told where the field ends, so a last byte with its continuation bit set
        // would draw in bytes of the next field; the position shows it afterwards.
        if (w.position() > field.end) return load_fault("a packed number runs past its field");
        out.push_back(static_cast<std::int64_t>(*value));
    }
    return {};
}

std::expected<Node, onnx::ProbeError> read_node(LoadWalk& walk, std::uint64_t end) {
    onnx::Walker& w = walk.walker;
    Node node;
    for (;;) {
        ZF_TRY(next, w.next(end));
        if (!*next) break;
        const Field& f = **next;
        if (node_bytes_field(f)) {
            switch (f.number) {
            case 1:
            case 2: {
                // Empty names are kept: ONNX marks an omitted optional input that way, and
                // dropping it would shift the inputs after it.
                ZF_TRY(name, w.string(f.start, f.end));
                (f.number == 1 ? node.inputs : node.outputs).push_back(std::move(*name));
                break;
            }
            case 4: {
                ZF_TRY(op, w.string(f.start, f.end));
                node.op_type = std::move(*op);
                break;
            }
            case 5: {
                ZF_TRY(attr, read_attribute(walk, f.end));
                // A later `emplace` would silently ignore a repeated name, so it is refused first.
                if (attr->first.empty() || node.attrs.contains(attr->first))
                    return load_fault("an attribute name is empty or repeated");
                node.attrs.emplace(std::move(attr->first), std::move(attr->second));
                break;
            }
            case 7: {
                ZF_TRY(domain, w.string(f.start, f.end));
                if (!domain->empty() && *domain != "ai.onnx") return load_fault("custom operator domains are unsupported");
                break;
            }
            default:
                break;
            }
        }
        ZF_DO(step_past(walk, f));
        // Tested after every field, so a list can exceed its limit by one entry at most before the
        // node is refused.
        if (node.inputs.size() > Limits::NODE_PARTS || node.outputs.size() > Limits::NODE_PARTS ||
            node.attrs.size() > Limits::NODE_PARTS)
            return load_fault("a node is too large");
    }
    return node;
}

}  // namespace zorva::faces::graph::detail
