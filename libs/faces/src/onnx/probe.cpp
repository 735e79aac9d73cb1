/*
 * Reads a model's producer, opset, inputs and outputs by walking its protobuf fields in a stream,
 * without loading the weights. Each parser takes the end of its own message, loops until the
 * walker reports no further field, and hands nested messages to the next parser with their own
 * end. After a nested parser returns, the caller steps to the end of that field, so a parser may
 * stop early. Inputs are filtered against the initializer names only once the whole file has been
 * walked.
 */
#include "zorva/faces/onnx/probe.h"

#include <algorithm>
#include <unordered_set>

#include "try.h"
#include "zorva/faces/onnx/source.h"
#include "zorva/faces/onnx/walker.h"

namespace zorva::faces::onnx {

namespace {

// Far looser than a limit on real inputs needs to be, because a graph may list its weights as
// inputs too; OnnxInfo::MAX_INPUTS is applied after those are removed.
constexpr std::size_t PROBE_MAX_WALKED_INPUTS = 200'000;
// Past this many distinct names, further initializers are stepped over without an error.
constexpr std::size_t PROBE_MAX_INITIALIZER_NAMES = 1'000'000;

std::unexpected<ProbeError> probe_fault(const char* message) { return std::unexpected(ProbeError::invalid(message)); }

bool is_bytes(const Field& f) { return f.wire == Field::Wire::Bytes; }

// Steps over a field that is not read: only a length-delimited one has anything left.
std::expected<void, ProbeError> step_over(Walker& w, const Field& f) {
    if (is_bytes(f)) return w.skip_to(f.end);
    return {};
}

// Starts as an unnamed parameter, so an empty message means an unknown size. If both a number and
// a name occur, the later one wins.
std::expected<Dim, ProbeError> dimension(Walker& w, std::uint64_t end) {
    Dim dim = DimParam{};
    for (;;) {
        ZF_TRY(f, w.next(end));
        // An empty optional marks the end of this message; a read error has already returned
        // through ZF_TRY.
        if (!*f) break;
        const Field& field = **f;
        if (field.number == 1 && field.wire == Field::Wire::Varint) {
            dim = field.value;
        } else if (field.number == 2 && is_bytes(field)) {
            ZF_TRY(name, w.string(field.start, field.end));
            dim = DimParam{std::move(*name)};
        } else {
            ZF_DO(step_over(w, field));
        }
    }
    return dim;
}

std::expected<std::vector<Dim>, ProbeError> shape(Walker& w, std::uint64_t end) {
    std::vector<Dim> dims;
    for (;;) {
        ZF_TRY(f, w.next(end));
        if (!*f) break;
        const Field& field = **f;
        if (field.number == 1 && is_bytes(field)) {
            // Tested before the dimension is parsed, so the vector never grows past the limit.
            if (dims.size() == TensorInfo::MAX_DIMS) return probe_fault("too many dimensions");
            ZF_TRY(dim, dimension(w, field.end));
            dims.push_back(std::move(*dim));
        }
        ZF_DO(step_over(w, field));
    }
    return dims;
}

std::expected<void, ProbeError> tensor_type(Walker& w, std::uint64_t end, TensorInfo& info) {
    for (;;) {
        ZF_TRY(f, w.next(end));
        if (!*f) break;
        const Field& field = **f;
        if (field.number == 1 && field.wire == Field::Wire::Varint) {
            // A value too large for 32 bits becomes 0 instead of being cut: 4294967297 would
            // otherwise turn into 1 and pass for another type.
            info.elem_type = field.value > UINT32_MAX ? 0 : static_cast<std::uint32_t>(field.value);
        } else if (field.number == 2 && is_bytes(field)) {
            ZF_TRY(dims, shape(w, field.end));
            // A repeated shape field replaces the earlier one; with no shape field, dims stays as
            // it was.
            info.dims = std::move(*dims);
        }
        ZF_DO(step_over(w, field));
    }
    return {};
}

// The name of one initializer, read as soon as it comes; the rest of the tensor is not read.
std::expected<std::optional<std::string>, ProbeError> initializer_name(Walker& w, std::uint64_t end) {
    for (;;) {
        ZF_TRY(f, w.next(end));
        // The message ended without a name, which is no error: the caller just records nothing.
        if (!*f) return std::optional<std::string>();
        const Field& field = **f;
        if (field.number == 8 && is_bytes(field)) {
            ZF_TRY(name, w.string(field.start, field.end));
            return std::optional<std::string>(std::move(*name));
        }
        ZF_DO(step_over(w, field));
    }
}

// What one walk collects. The names are kept as a set, so the filter at the end needs one lookup
// per input.
struct ProbeWalk {
    OnnxInfo info;
    std::unordered_set<std::string> initializers;
};

// Appends to the walk and clears nothing, so a second graph field in the same file adds to the
// first.
std::expected<void, ProbeError> probe_graph(Walker& w, std::uint64_t end, ProbeWalk& walk) {
    for (;;) {
        ZF_TRY(f, w.next(end));
        if (!*f) break;
        const Field& field = **f;
        if (is_bytes(field)) {
            if (field.number == 5 && walk.initializers.size() < PROBE_MAX_INITIALIZER_NAMES) {
                ZF_TRY(name, initializer_name(w, field.end));
                if (*name) walk.initializers.insert(std::move(**name));
            } else if (field.number == 11) {
                if (walk.info.inputs.size() >= PROBE_MAX_WALKED_INPUTS) return probe_fault("too many inputs");
                ZF_TRY(input, value_info(w, field.end));
                walk.info.inputs.push_back(std::move(*input));
            } else if (field.number == 12) {
                if (walk.info.outputs.size() >= OnnxInfo::MAX_OUTPUTS) return probe_fault("too many outputs");
                ZF_TRY(output, value_info(w, field.end));
                walk.info.outputs.push_back(std::move(*output));
            }
        }
        // Needed above all after initializer_name, which returns as soon as it has the name and
        // may leave the walker in front of the tensor's data.
        ZF_DO(step_over(w, field));
    }
    return {};
}

// Domain and version are both gathered before deciding, because their fields may come in either
// order.
std::expected<void, ProbeError> opset_import(Walker& w, std::uint64_t end, OnnxInfo& info) {
    std::optional<std::string> domain;
    std::optional<std::uint64_t> version;
    for (;;) {
        ZF_TRY(f, w.next(end));
        if (!*f) break;
        const Field& field = **f;
        if (field.number == 1 && is_bytes(field)) {
            ZF_TRY(text, w.string(field.start, field.end));
            domain = std::move(*text);
        } else if (field.number == 2 && field.wire == Field::Wire::Varint) {
            version = field.value;
        }
        ZF_DO(step_over(w, field));
    }
    // Only the default operator set counts. An entry for "ai.onnx.ml" leaves the opset alone, and
    // of several default entries the last one wins.
    if (version && (!domain || domain->empty() || *domain == "ai.onnx")) info.opset = version;
    return {};
}

}  // namespace

// Only a tensor type is read; other types, such as sequences and maps, are stepped over and leave
// info unchanged.
std::expected<void, ProbeError> type_proto(Walker& w, std::uint64_t end, TensorInfo& info) {
    for (;;) {
        ZF_TRY(f, w.next(end));
        if (!*f) break;
        const Field& field = **f;
        if (field.number == 1 && is_bytes(field)) ZF_DO(tensor_type(w, field.end, info));
        ZF_DO(step_over(w, field));
    }
    return {};
}

// Serves graph inputs and outputs alike. A missing name or type is not an error here; the field
// keeps its default.
std::expected<TensorInfo, ProbeError> value_info(Walker& w, std::uint64_t end) {
    TensorInfo info;
    for (;;) {
        ZF_TRY(f, w.next(end));
        if (!*f) break;
        const Field& field = **f;
        if (field.number == 1 && is_bytes(field)) {
            ZF_TRY(name, w.string(field.start, field.end));
            info.name = std::move(*name);
        } else if (field.number == 2 && is_bytes(field)) {
            ZF_DO(type_proto(w, field.end, info));
        }
        ZF_DO(step_over(w, field));
    }
    return info;
}

std::expected<OnnxInfo, ProbeError> probe_reader(ByteSource& source) {
    ZF_TRY(size, source.measure());
    if (*size > OnnxInfo::MAX_MODEL_BYTES) return probe_fault("the model exceeds 512 MiB");
    // Measuring may leave the source at its end, as MemorySource does, so it must be put back
    // before the walk.
    ZF_DO(source.seek(0));
    if (*size == 0) return probe_fault("the file is empty");
    Walker w(source, *size);
    ProbeWalk walk;
    // Kept apart from the lists so that a file without a graph gets a different error from a graph
    // with empty lists.
    bool graph = false;
    for (;;) {
        ZF_TRY(f, w.next(*size));
        if (!*f) break;
        const Field& field = **f;
        if (is_bytes(field)) {
            if (field.number == 2) {
                ZF_TRY(producer, w.string(field.start, field.end));
                walk.info.producer = std::move(*producer);
            } else if (field.number == 7) {
                ZF_DO(probe_graph(w, field.end, walk));
                graph = true;
            } else if (field.number == 8) {
                ZF_DO(opset_import(w, field.end, walk.info));
            }
        }
        ZF_DO(step_over(w, field));
    }
    if (!graph) return probe_fault("no graph");
    auto& inputs = walk.info.inputs;
    // Waits until the walk is over because initializers may come after the inputs. With inputs x,
    // w and b and initializers w and b, only x is left.
    std::erase_if(inputs, [&](const TensorInfo& t) { return walk.initializers.contains(t.name); });
    if (inputs.size() > OnnxInfo::MAX_INPUTS) return probe_fault("too many inputs");
    if (inputs.empty() || walk.info.outputs.empty()) return probe_fault("the graph has no inputs or no outputs");
    // The explicit move is needed: info is a member of a local, which a plain return would copy.
    return std::move(walk.info);
}

// The source owns the descriptor, which is closed when this function returns, on success and on
// error.
std::expected<OnnxInfo, ProbeError> probe_path(const std::filesystem::path& path) {
    ZF_TRY(source, FileSource::open(path));
    return probe_reader(**source);
}

}  // namespace zorva::faces::onnx
