/*
 * Decodes one tensor message of an ONNX model already in memory into a name and a weight of floats
 * or 64-bit integers. read_tensor takes fields from the walker up to `end`, and tensor_field
 * gathers each into a TensorRead. Fields may arrive in any order, so shape, element type and data
 * are compared after the last one. The weight budget in LoadWalk is shared state: a tensor takes
 * its element count from it, and later tensors must fit in what is left.
 */
#include <bit>
#include <cstring>
#include <optional>

#include "graph/reader.h"
#include "try.h"

namespace zorva::faces::graph::detail {

namespace {

using onnx::Field;

constexpr std::uint64_t TENSOR_FLOAT = 1, TENSOR_INT64 = 7;

// Integer division drops a tail shorter than four bytes (10 bytes give 2 floats), so callers check
// the length first.
std::vector<float> f32s(std::span<const std::uint8_t> raw) {
    std::vector<float> out(raw.size() / 4);
    for (std::size_t k = 0; k < out.size(); ++k) {
        std::uint32_t bits;
        // The span can start at any byte offset, so the bits are copied out rather than read
        // through a float pointer.
        std::memcpy(&bits, raw.data() + 4 * k, 4);
        out[k] = std::bit_cast<float>(bits);  // the file is little-endian, as is this machine
    }
    return out;
}

std::vector<std::int64_t> i64s(std::span<const std::uint8_t> raw) {
    std::vector<std::int64_t> out(raw.size() / 8);
    // An empty vector or span may have a null data pointer, which memcpy must not get even for
    // zero bytes.
    if (!out.empty()) std::memcpy(out.data(), raw.data(), out.size() * 8);
    static_assert(std::endian::native == std::endian::little);
    return out;
}

// What the fields have given so far. A `data_type` still 0 at the end falls into the unsupported
// branch of read_tensor.
struct TensorRead {
    std::string name;
    std::vector<std::uint64_t> dims;
    std::uint64_t data_type = 0;
    std::vector<float> floats;
    std::vector<std::int64_t> ints;
    // A view into the model's bytes, not a copy. The optional tells a field that is absent from
    // one that is present with no bytes.
    std::optional<std::span<const std::uint8_t>> raw;
};

// `remaining` is the budget before this tensor, and bounds the data here while the shape may still
// be unknown. A field with an unexpected wire type or number is ignored, not refused.
std::expected<void, onnx::ProbeError> tensor_field(LoadWalk& walk, const Field& f, std::uint64_t remaining,
                                                   TensorRead& t) {
    onnx::Walker& w = walk.walker;
    const bool bytes = f.wire == Field::Wire::Bytes;
    const bool varint = f.wire == Field::Wire::Varint;
    switch (f.number) {
    case 1:
        if (varint) {
            t.dims.push_back(f.value);
        } else if (bytes) {
            std::vector<std::int64_t> packed;
            // The inner `min` keeps the subtraction from wrapping below zero.
            ZF_DO(packed_varints(walk, f, Limits::LIST_VALUES - std::min(t.dims.size(), Limits::LIST_VALUES), packed));
            t.dims.insert(t.dims.end(), packed.begin(), packed.end());
        }
        break;
    case 2:
        if (varint) t.data_type = f.value;
        break;
    case 4:
        if (f.wire == Field::Wire::Fixed32) {
            if (t.floats.size() >= remaining) return load_fault("too many float weights");
            t.floats.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(f.value)));
        } else if (bytes) {
            const std::uint64_t length = f.end - f.start;
            // Means "length > 8 * remaining" without a product that could overflow: with 10 left,
            // 80 bytes pass and 81 fail.
            if (length / 8 > remaining || (length / 8 == remaining && length % 8 != 0))
                return load_fault("a field is larger than allowed");
            if (f.end > walk.bytes.size()) return load_fault("file ends inside a field");
            // Floats may come in several chunks, so those already held count too: with 10 left and
            // 6 held, 20 bytes (5 more) are refused.
            if (length % 4 != 0 || t.floats.size() + length / 4 > remaining)
                return load_fault("invalid or excessive packed float weights");
            const auto values = f32s(walk.bytes.subspan(f.start, length));
            t.floats.insert(t.floats.end(), values.begin(), values.end());
        }
        break;
    case 7:
        if (varint) {
            if (t.ints.size() >= remaining) return load_fault("too many integer weights");
            t.ints.push_back(static_cast<std::int64_t>(f.value));
        } else if (bytes) {
            ZF_DO(packed_varints(walk, f, Limits::LIST_VALUES, t.ints));
        }
        break;
    case 8:
        if (bytes) {
            ZF_TRY(name, w.string(f.start, f.end));
            t.name = std::move(*name);
        }
        break;
    case 9:
        if (bytes) {
            const std::uint64_t length = f.end - f.start;
            // Eight bytes is the widest supported element. The exact length is checked in
            // read_tensor, once the type and shape are known.
            if (t.raw || length / 8 > remaining || (length / 8 == remaining && length % 8 != 0))
                return load_fault("repeated or excessive raw weights");
            if (f.end > walk.bytes.size()) return load_fault("short raw weights");
            t.raw = walk.bytes.subspan(f.start, length);
        }
        break;
    case 13:
        if (bytes) return load_fault("external tensor data is unsupported");
        break;
    case 14:
        if (varint && f.value != 0) return load_fault("external tensor data is unsupported");
        break;
    default:
        break;
    }
    if (t.dims.size() > Limits::WEIGHT_DIMS) return load_fault("a tensor has too many dimensions");
    return {};
}

}  // namespace

std::expected<std::pair<std::string, Weight>, onnx::ProbeError> read_tensor(LoadWalk& walk, std::uint64_t end) {
    onnx::Walker& w = walk.walker;
    const std::uint64_t remaining = walk.weight_budget;
    TensorRead t;
    for (;;) {
        ZF_TRY(next, w.next(end));
        if (!*next) break;
        ZF_DO(tensor_field(walk, **next, remaining, t));
        // Whatever part of the payload was read, the walker must stand at its end before the next
        // field is asked for.
        if ((*next)->wire == Field::Wire::Bytes) ZF_DO(w.skip_to((*next)->end));
    }
    // Starting at 1 gives a tensor without dimensions one element. Dimensions {2, 3} give 6, and a
    // zero gives 0.
    std::uint64_t count = 1;
    for (const std::uint64_t d : t.dims)
        if (__builtin_mul_overflow(count, d, &count)) return load_fault("a tensor is too large");
    if (count > walk.weight_budget) return load_fault("the weights are too large");
    // Comes after the comparison above, so the unsigned budget cannot wrap.
    walk.weight_budget -= count;
    if (t.raw && (!t.floats.empty() || !t.ints.empty())) return load_fault("ambiguous raw and typed weights");
    Weight weight;
    weight.dims = std::move(t.dims);
    if (t.data_type == TENSOR_FLOAT) {
        if (t.raw) {
            if (t.raw->size() != 4 * count) return load_fault("float weight bytes disagree with shape");
            t.floats = f32s(*t.raw);
        }
        // Matters for typed values, since the raw path has already matched its bytes to the count.
        if (t.floats.size() != count) return load_fault("a weight tensor's size disagrees with its shape");
        weight.data = std::move(t.floats);
    } else if (t.data_type == TENSOR_INT64) {
        if (t.raw) {
            if (t.raw->size() != 8 * count) return load_fault("integer weight bytes disagree with shape");
            t.ints = i64s(*t.raw);
        }
        if (t.ints.size() != count) return load_fault("a weight tensor's size disagrees with its shape");
        weight.data = std::move(t.ints);
    } else {
        return load_fault("only float32 and int64 initializers are supported");
    }
    if (t.name.empty()) return load_fault("a weight name is empty");
    return std::pair(std::move(t.name), std::move(weight));
}

}  // namespace zorva::faces::graph::detail
