// Prints what the ONNX reader makes of a model file as one line of JSON, for the tests that
// check it against the ONNX Python package and for the rows run in a child process:
//   zorva_faces_onnx_dump probe FILE        the probe over the file, with the bytes it read
//   zorva_faces_onnx_dump load FILE         the loaded graph with every weight's values
//   zorva_faces_onnx_dump summary FILE      the loaded graph's node count, inputs and weight sizes
//   zorva_faces_onnx_dump infer FILE [D..]  load, check_graph, check of each node and infer_all
//                                           for the input shape D.. (else the declared one,
//                                           symbolic sizes taken as 1)
// A refusal prints {"stage": ..., "error": the shown text}. The file is mapped, not copied.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zorva/faces/graph/graph.h"
#include "zorva/faces/net/shape.h"
#include "zorva/faces/onnx/probe.h"
#include "zorva/faces/onnx/source.h"

namespace {

using namespace zorva::faces;

void put_string(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test below
        // 0x20; the unsigned copy keeps them out of the escape branch.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else {
            out += c;
        }
    }
    out += '"';
}

// JSON has no literal for NaN or the infinities, so they go out as the strings "nan", "inf" and
// "-inf", and a reader of the output must accept a string where a number is expected.
void put_number(std::string& out, double v) {
    if (std::isnan(v)) {
        out += "\"nan\"";
    } else if (std::isinf(v)) {
        out += v > 0 ? "\"inf\"" : "\"-inf\"";
    } else {
        char text[32];
        // Nine significant digits are enough to get the same 32-bit float back, so weights can be
        // compared exactly; 0.1f prints as 0.100000001.
        std::snprintf(text, sizeof text, "%.9g", v);
        out += text;
    }
}

// Calls put(out, item) for each item and writes the commas itself, so put must add only the value.
// An empty list gives [].
template <class List, class Put>
void put_list(std::string& out, const List& list, Put put) {
    out += '[';
    bool first = true;
    for (const auto& item : list) {
        if (!first) out += ',';
        first = false;
        put(out, item);
    }
    out += ']';
}

void put_int(std::string& out, std::int64_t v) { out += std::to_string(v); }
// Kept apart from put_int because sizes are unsigned: one above the signed 64-bit maximum would
// print as negative there.
void put_size(std::string& out, std::uint64_t v) { out += std::to_string(v); }

void put_info(std::string& out, const onnx::TensorInfo& t) {
    out += "{\"name\":";
    put_string(out, t.name);
    out += ",\"elem_type\":" + std::to_string(t.elem_type) + ",\"dims\":";
    // A known size prints as a bare number and a symbolic one as an object, so a batch size named
    // N before 3 gives [{"param":"N"},3].
    put_list(out, t.dims, [](std::string& o, const onnx::Dim& d) {
        if (const auto* v = std::get_if<std::uint64_t>(&d)) {
            put_size(o, *v);
        } else {
            o += "{\"param\":";
            put_string(o, std::get<onnx::DimParam>(d).name);
            o += '}';
        }
    });
    out += '}';
}

// Wraps the value in an object whose one key names its type. Without it a float 1 and an integer 1
// would both print as 1. Each branch opens the object and the shared line after them closes it.
void put_attr(std::string& out, const graph::Attr& a) {
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, float>) {
                out += "{\"float\":";
                put_number(out, v);
            } else if constexpr (std::is_same_v<V, std::int64_t>) {
                out += "{\"int\":";
                put_int(out, v);
            } else if constexpr (std::is_same_v<V, std::string>) {
                out += "{\"string\":";
                put_string(out, v);
            } else if constexpr (std::is_same_v<V, std::vector<float>>) {
                out += "{\"floats\":";
                put_list(out, v, [](std::string& o, float f) { put_number(o, f); });
            } else if constexpr (std::is_same_v<V, std::vector<std::int64_t>>) {
                out += "{\"ints\":";
                put_list(out, v, put_int);
            } else {
                // Attribute types without a branch of their own still show up under their name,
                // but with no value.
                out += "{\"other\":null";
            }
            out += '}';
        },
        a);
}

void put_input(std::string& out, const std::pair<std::string, std::vector<std::uint64_t>>& in) {
    out += "{\"name\":";
    put_string(out, in.first);
    out += ",\"dims\":";
    put_list(out, in.second, put_size);
    out += '}';
}

// Writes the members without the enclosing braces, which the caller must add around them.
void put_graph(std::string& out, const graph::Graph& g) {
    out += "\"nodes\":";
    put_list(out, g.nodes, [](std::string& o, const graph::Node& n) {
        o += "{\"op_type\":";
        put_string(o, n.op_type);
        o += ",\"inputs\":";
        put_list(o, n.inputs, put_string);
        o += ",\"outputs\":";
        put_list(o, n.outputs, put_string);
        o += ",\"attrs\":{";
        bool first = true;
        for (const auto& [name, a] : n.attrs) {
            if (!first) o += ',';
            first = false;
            put_string(o, name);
            o += ':';
            put_attr(o, a);
        }
        o += "}}";
    });
    out += ",\"inputs\":";
    put_list(out, g.inputs, put_input);
    out += ",\"outputs\":";
    put_list(out, g.outputs, put_string);
    out += ",\"weights\":{";
    bool first = true;
    for (const auto& [name, w] : g.weights) {
        if (!first) out += ',';
        first = false;
        put_string(out, name);
        out += ":{\"dims\":";
        put_list(out, w.dims, put_size);
        // A weight holds either floats or 64-bit integers: when f32() gives null, i64() is
        // dereferenced without a test. A further element type would need its own branch here.
        if (const auto* f = w.f32()) {
            out += ",\"f32\":";
            put_list(out, *f, [](std::string& o, float v) { put_number(o, v); });
        } else {
            out += ",\"i64\":";
            put_list(out, *w.i64(), put_int);
        }
        out += '}';
    }
    out += '}';
}

// The message is escaped but the stage is not, so pass only plain words as the stage.
std::string failure(const char* stage, const std::string& message) {
    std::string out = "{\"stage\":\"";
    out += stage;
    out += "\",\"error\":";
    put_string(out, message);
    return out + '}';
}

// Has no destructor: the mapping stays until the process ends, so data remains readable for all of
// run.
struct Mapped {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// On false, errno still tells why, and run turns it into the error text.
bool map_file(const char* path, Mapped& m) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    m.size = static_cast<std::size_t>(st.st_size);
    // mmap refuses a length of zero, so an empty file skips it and succeeds with null data and
    // size 0; the loader then gets an empty span.
    if (m.size > 0) {
        void* p = ::mmap(nullptr, m.size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) return false;
        m.data = static_cast<const std::uint8_t*>(p);
    }
    ::close(fd);
    return true;
}

std::string run(std::string_view mode, const char* path, int argc, char** argv) {
    if (mode == "probe") {
        auto source = onnx::FileSource::open(path);
        if (!source) return failure("probe", source.error().message());
        const auto info = onnx::probe_reader(**source);
        // Read after the probe has run, so the count includes its reads, and written before the
        // result is tested, so a refusal reports it too.
        std::string out = "{\"bytes_read\":" + std::to_string((*source)->bytes_read());
        if (!info) {
            out += ",\"stage\":\"probe\",\"error\":";
            put_string(out, info.error().message());
            return out + '}';
        }
        out += ",\"opset\":";
        out += info->opset ? std::to_string(*info->opset) : "null";
        out += ",\"producer\":";
        put_string(out, info->producer);
        out += ",\"inputs\":";
        put_list(out, info->inputs, put_info);
        out += ",\"outputs\":";
        put_list(out, info->outputs, put_info);
        return out + '}';
    }
    Mapped m;
    if (!map_file(path, m)) return failure("open", std::strerror(errno));
    const auto g = graph::load(std::span(m.data, m.size));
    if (!g) return failure("load", g.error().message());
    if (mode == "load") {
        std::string out = "{";
        put_graph(out, *g);
        return out + '}';
    }
    if (mode == "summary") {
        std::string out = "{\"nodes\":" + std::to_string(g->nodes.size()) + ",\"inputs\":";
        put_list(out, g->inputs, put_input);
        out += ",\"weights\":{";
        bool first = true;
        for (const auto& [name, w] : g->weights) {
            if (!first) out += ',';
            first = false;
            put_string(out, name);
            out += ":{\"dims\":";
            put_list(out, w.dims, put_size);
            out += ",\"count\":" + std::to_string(w.count()) + '}';
        }
        return out + "}}";
    }
    // The checks run in order and the first refusal ends the run, its stage naming the step that
    // failed.
    if (auto ok = net::shape::check_graph(*g); !ok) return failure("check_graph", ok.error().message());
    for (const graph::Node& n : g->nodes)
        if (auto ok = net::shape::check(n, *g); !ok) return failure("check", ok.error().message());
    net::shape::Shape input;
    for (int i = 0; i < argc; ++i) input.push_back(std::strtoull(argv[i], nullptr, 10));
    // Only without sizes on the command line: a declared 0 becomes 1, so 0,3,224,224 is inferred
    // as 1,3,224,224.
    if (argc == 0)
        for (const std::uint64_t d : g->inputs.front().second) input.push_back(d == 0 ? 1 : d);
    const auto shapes = net::shape::infer_all(*g, input);
    if (!shapes) return failure("infer_all", shapes.error().message());
    std::string out = "{\"nodes\":";
    // Each entry is itself a list of sizes, giving nested lists such as [[1,64],[1,10]].
    put_list(out, shapes->nodes, [](std::string& o, const auto& s) { put_list(o, s, put_size); });
    out += ",\"outputs\":";
    put_list(out, shapes->outputs, [](std::string& o, const auto& s) { put_list(o, s, put_size); });
    return out + '}';
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s probe|load|summary|infer FILE [input dims]\n", argv[0]);
        return 2;
    }
    // Skips the program name, mode and file: with "infer FILE 1 3", argc is 5 and run gets the two
    // sizes.
    const std::string out = run(argv[1], argv[2], argc - 3, argv + 3);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fputc('\n', stdout);
    // A refusal also exits with 0, so callers must look for "error" in the output; 2 means too few
    // arguments.
    return 0;
}
