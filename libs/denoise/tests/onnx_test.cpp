// The model reader against PyTorch's exporter and python3-onnx: layer for layer on the
// committed exports, alike after python3-onnx rewrites them, every refusal by its text, and
// hostile bytes.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "peak_memory.h"
#include "python_session.h"
#include "sanitizer_bounds.h"
#include "shared_tools.h"
#include "zorva/denoise/onnx.h"

namespace {

using namespace zorva::denoise;
namespace fs = std::filesystem;

const std::string SCRIPT = std::string(ZORVA_TEST_DIR) + "/py/onnx_models.py";
fs::path export_path(const std::string& name) { return fs::path(ZORVA_TEST_DIR) / "data" / (name + ".onnx"); }

std::string hex64(std::uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

std::string fnv(const std::vector<float>& values) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (float v : values) {
        const auto bits = std::bit_cast<std::uint32_t>(v);
        for (int k = 0; k < 4; ++k) h = (h ^ ((bits >> (8 * k)) & 0xFF)) * 0x100000001B3ull;
    }
    return hex64(h);
}

std::string slope_text(std::optional<float> slope) {
    if (!slope) return "";
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", std::bit_cast<std::uint32_t>(*slope));
    return std::string(" slope=") + buf;
}

// The layers as onnx_models.py's "layers" prints them from the file.
std::string weight_lines(const net::Net& n) {
    std::string out;
    for (const net::Op& op : n.ops) {
        if (const auto* c = std::get_if<net::Conv>(&op)) {
            out += "Conv w=" + std::to_string(c->out_channels) + "x" + std::to_string(c->in_channels) + "x" +
                   std::to_string(c->kernel) + "x" + std::to_string(c->kernel) + " " + fnv(c->weights) + " b=" + fnv(c->bias) +
                   slope_text(c->slope) + "\n";
        } else if (const auto* j = std::get_if<net::JoinConv>(&op)) {
            out += "Concat\nConv w=" + std::to_string(j->out_channels) + "x" + std::to_string(j->in_channels) + "x" +
                   std::to_string(j->kernel) + "x" + std::to_string(j->kernel) + " " + fnv(j->weights) + " b=" + fnv(j->bias) +
                   slope_text(j->slope) + "\n";
        } else if (const auto* u = std::get_if<net::Up>(&op)) {
            out += "ConvTranspose w=" + std::to_string(u->in_channels) + "x" + std::to_string(u->out_channels) + "x2x2 " +
                   fnv(u->weights) + " b=" + fnv(u->bias) + slope_text(u->slope) + "\n";
        } else if (std::holds_alternative<net::Pool>(op)) {
            out += "MaxPool\n";
        } else {
            out += "DepthToSpace\n";
        }
    }
    return out;
}

// Kinds, tensor indices, channels and kernels, then the shapes as channels@level.
std::string structure(const net::Net& n) {
    std::ostringstream out;
    for (const net::Op& op : n.ops) {
        std::visit(
            [&](const auto& o) {
                using T = std::decay_t<decltype(o)>;
                if constexpr (std::is_same_v<T, net::Conv>) {
                    out << "Conv " << o.input << " " << o.in_channels << ">" << o.out_channels << " k" << o.kernel;
                } else if constexpr (std::is_same_v<T, net::JoinConv>) {
                    out << "JoinConv " << o.input << "+" << o.second << " " << o.in_channels << ">" << o.out_channels << " k"
                        << o.kernel;
                } else if constexpr (std::is_same_v<T, net::Up>) {
                    out << "Up " << o.input << " " << o.in_channels << ">" << o.out_channels;
                } else if constexpr (std::is_same_v<T, net::Pool>) {
                    out << "Pool " << o.input;
                } else {
                    out << "Shuffle " << o.input;
                }
            },
            op);
        out << " | ";
    }
    for (const net::Shape& s : n.shapes) out << s.channels << "@" << s.level << " ";
    return out.str();
}

std::string outcome(const std::expected<net::Net, net::NetError>& r) { return r ? "valid" : r.error().message(); }

TEST(OnnxReader, ExportsReadLayerForLayerAndAlikeAfterRewrites) {
    struct Export {
        const char* name;
        std::string structure;
    };
    const Export exports[] = {
        {"plain", "Conv 0 4>6 k1 | Conv 1 6>12 k3 | Shuffle 2 | 4@0 6@0 12@0 3@-1 "},
        {"unet", "Conv 0 4>8 k3 | Pool 1 | Conv 2 8>8 k3 | Up 3 8>8 | JoinConv 4+1 16>12 k3 | Shuffle 5 | "
                 "4@0 8@0 8@1 8@1 8@0 12@0 3@-1 "},
        {"updown", "Conv 0 4>4 k3 | Pool 1 | Up 2 4>4 | Conv 3 4>12 k1 | Shuffle 4 | 4@0 4@0 4@1 4@0 12@0 3@-1 "},
    };
    zorva_test::TempDir dir;
    for (const Export& e : exports) {
        SCOPED_TRACE(e.name);
        auto n = onnx::read(export_path(e.name));
        ASSERT_TRUE(n) << n.error().message();
        EXPECT_EQ(structure(*n), e.structure);
        EXPECT_TRUE(n->fits_tile(16));
        std::string expected;
        ASSERT_TRUE(zorva_test::shared_python().run(SCRIPT, "layers '" + export_path(e.name).string() + "'", expected));
        EXPECT_EQ(weight_lines(*n), expected);
        for (const char* how : {"floats", "inputs", "names"}) {
            const fs::path rewritten = dir.path() / (std::string(e.name) + "-" + how + ".onnx");
            std::string out;
            ASSERT_TRUE(zorva_test::shared_python().run(
                SCRIPT, std::string("rewrite ") + how + " '" + export_path(e.name).string() + "' '" + rewritten.string() + "'",
                out));
            auto again = onnx::read(rewritten);
            ASSERT_TRUE(again) << how << ": " << again.error().message();
            EXPECT_EQ(*again, *n) << how;
        }
    }
    // The slopes the exporter wrote: 0.2, 0.1, PyTorch's default 0.01 and 0.3.
    auto unet = onnx::read(export_path("updown"));
    ASSERT_TRUE(unet);
    EXPECT_EQ(std::get<net::Conv>(unet->ops[0]).slope, 0.01f);
    EXPECT_EQ(std::get<net::Up>(unet->ops[2]).slope, 0.3f);
    EXPECT_EQ(std::get<net::Conv>(unet->ops[3]).slope, std::nullopt);
}

TEST(OnnxReader, ModelsOutsideTheSubsetAreRefusedByName) {
    zorva_test::TempDir dir;
    std::string out;
    ASSERT_TRUE(zorva_test::shared_python().run(SCRIPT, "cases '" + dir.path().string() + "'", out));
    const std::string U = "not supported by the denoise runners: ";
    const std::string V = "not a valid network: ";
    const std::pair<const char*, std::string> cases[] = {
        {"custom_domain", U + "a custom operator domain"},
        {"empty_domain", "valid"},
        {"sparse_initializer", U + "sparse initializers"},
        {"external_data", U + "external tensor data"},
        {"attribute_doc", U + "unknown attribute value"},
        {"same_upper", U + "a convolution that is not padded to keep its size"},
        {"conv3_unpadded", U + "a convolution that is not padded to keep its size"},
        {"conv1_unpadded", "valid"},
        {"conv5", U + "a 5 × 5 convolution"},
        {"conv_strides", U + "a convolution with strides, dilation or groups"},
        {"conv_group", U + "a convolution with strides, dilation or groups"},
        {"conv_kernel_shape", V + "kernel shape does not match the weights"},
        {"conv_unknown_attribute", U + "an unknown operator attribute"},
        {"convtranspose_no_strides", U + "a transposed convolution other than 2 × 2 with stride 2"},
        {"convtranspose_output_padding", U + "a transposed convolution other than 2 × 2 with stride 2"},
        {"convtranspose_auto_pad", U + "transposed convolution auto padding"},
        {"convtranspose_kernel_shape", V + "transposed kernel shape does not match the weights"},
        {"maxpool_no_strides", U + "a max-pool other than 2 × 2 with stride 2"},
        {"maxpool_ceil", U + "a max-pool other than 2 × 2 with stride 2"},
        {"depthtospace_no_mode", U + "depth-to-space other than block size 2 in CRD order"},
        {"depthtospace_dcr", U + "depth-to-space other than block size 2 in CRD order"},
        {"depthtospace_crd", "valid"},
        {"concat_axis_minus3", U + "Concat on another axis than the channels"},
        {"concat_three", U + "Concat of other than two tensors"},
        {"concat_read_by_maxpool", V + "`MaxPool` reads `c`, which nothing makes"},
        {"concat_read_twice", U + "a Concat that is read by more than one layer"},
        {"concat_as_output", U + "a Concat whose result no convolution reads"},
        {"concat_join", "valid"},
        {"join_levels", V + "layer 1 joins tensors of different resolutions"},
        {"leakyrelu_after_maxpool", U + "the `LeakyRelu` operator"},
        {"fused_output_read_twice", U + "an unknown operator attribute"},
        {"slope_default", "valid"},
        {"fused_output_repeated", V + "a layer has missing, repeated or multiple outputs"},
        {"leaky_two_alphas", V + "LeakyRelu alpha is not a single float"},
        {"leaky_alpha_int", V + "LeakyRelu alpha is not a single float"},
        {"leaky_extra_attribute", V + "malformed LeakyRelu"},
        {"bias_c1", V + "a bias tensor must be a nonempty vector"},
        {"bias_short", V + "layer 0: the weights are not the size its shape needs"},
        {"raw_and_float", V + "ambiguous or truncated tensor data"},
        {"data_mismatch", V + "tensor data does not match its dimensions"},
        {"weights_computed", U + "weights that are computed (`v`)"},
        {"weights_int", U + "weights that are not 32-bit floats"},
        {"weights_missing", V + "`Conv` without its weights"},
        {"weights_3d", V + "a weight tensor that is not four-dimensional"},
        {"weights_nan", V + "layer 0: a weight is not a finite number"},
        {"duplicate_initializers", V + "duplicate initializer names"},
        {"channels_mismatch", V + "layer 0: a convolution of 3 to 4 channels with a 1-wide kernel does not fit"},
        {"shuffle_10", V + "layer 1: depth-to-space needs a multiple of 4 channels"},
        {"unknown_operator", U + "the `Relu` operator"},
        {"two_real_inputs", U + "not one input and one output"},
        {"no_output", U + "not one input and one output"},
        {"two_outputs", V + "malformed or oversized ONNX protobuf"},
        {"symbolic_channel", U + "the input's channel count is not written in the file"},
        {"int_input", U + "the input's channel count is not written in the file"},
        {"weights_as_inputs", "valid"},
        {"output_not_last", U + "the output is not the last layer"},
        {"reads_nothing", V + "`Conv` reads `q`, which nothing makes"},
        {"repeated_output", V + "a layer has missing, repeated or multiple outputs"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(outcome(onnx::read(dir.path() / (std::string(name) + ".onnx"))), expected) << name;
    auto slope = onnx::read(dir.path() / "slope_default.onnx");
    ASSERT_TRUE(slope);
    EXPECT_EQ(std::get<net::Conv>(slope->ops[0]).slope, 0.01f);
}

// ---- hostile bytes ------------------------------------------------------------

std::string varint(std::uint64_t v) {
    std::string out;
    do {
        out += static_cast<char>((v & 0x7F) | (v > 0x7F ? 0x80 : 0));
        v >>= 7;
    } while (v);
    return out;
}
std::string bytes_field(std::uint32_t number, const std::string& body) {
    return varint(std::uint64_t{number} << 3 | 2) + varint(body.size()) + body;
}
std::string varint_field(std::uint32_t number, std::uint64_t v) { return varint(std::uint64_t{number} << 3) + varint(v); }
std::string times(const std::string& piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}
std::string model_of(const std::string& graph) { return bytes_field(7, graph); }

std::string decoded(const std::string& bytes) {
    auto g = onnx_proto::decode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    return g ? "decoded" : g.error().message();
}

TEST(OnnxReader, HostileBytesFailWithTheDecodersText) {
    const std::string M = "not a valid network: malformed or oversized ONNX protobuf";
    const std::string node = bytes_field(1, "");
    auto attribute = [](const std::string& body) { return bytes_field(5, body); };
    const std::pair<const char*, std::string> cases[] = {
        {"empty input", ""},
        {"no graph", varint_field(1, 8)},
        {"two graphs", model_of("") + model_of("")},
        {"11-byte varint", "\x08" + std::string(10, '\x80') + "\x01"},
        {"tenth byte above 1", "\x08" + std::string(9, '\xFF') + "\x02"},
        {"field key 0", std::string("\x00\x00", 2)},
        {"key beyond 32 bits", varint(std::uint64_t{1} << 35) + "\x00"},
        {"wire type 3", "\x0B"},
        {"wire type 6", "\x0E"},
        {"length past the end", "\x3A\x05\x01"},
        {"fixed64 past the end", "\x09\x01\x02"},
        {"2,049 nodes", model_of(times(bytes_field(1, ""), 2049))},
        {"2,049 initializers", model_of(times(bytes_field(5, ""), 2049))},
        {"2,049 inputs", model_of(times(bytes_field(11, ""), 2049))},
        {"two outputs", model_of(bytes_field(12, "") + bytes_field(12, ""))},
        {"17 attributes", model_of(bytes_field(1, times(attribute(""), 17)))},
        {"5 node inputs", model_of(bytes_field(1, times(bytes_field(1, "a"), 5)))},
        {"3 node outputs", model_of(bytes_field(1, times(bytes_field(2, "a"), 3)))},
        {"17 ints", model_of(bytes_field(1, attribute(bytes_field(8, std::string(17, '\x01')))))},
        {"ints of wire type 5", model_of(bytes_field(1, attribute("\x45\x00\x00\x00\x00")))},
        {"9 dims", model_of(bytes_field(5, times(varint_field(1, 1), 9)))},
        {"data type 2^31", model_of(bytes_field(5, varint_field(2, std::uint64_t{1} << 31)))},
        {"float data of 5 bytes", model_of(bytes_field(5, bytes_field(4, "12345")))},
        {"name of 4,097 bytes", model_of(bytes_field(1, bytes_field(4, std::string(4097, 'a'))))},
        {"name not UTF-8", model_of(bytes_field(1, bytes_field(1, "\xC3")))},
        {"attribute s of 4,097 bytes", model_of(bytes_field(1, attribute(bytes_field(4, std::string(4097, 's')))))},
        {"9 shape dimensions", model_of(bytes_field(11, bytes_field(2, bytes_field(1, bytes_field(2, times(bytes_field(1, ""), 9))))))},
    };
    for (const auto& [what, bytes] : cases) EXPECT_EQ(decoded(bytes), M) << what;

    // At the caps, and the features refused by name.
    const std::pair<const char*, std::string> limits[] = {
        {"2,048 nodes", model_of(times(node, 2048))},
        {"16 attributes", model_of(bytes_field(1, times(attribute(""), 16)))},
        {"8 dims, packed", model_of(bytes_field(5, bytes_field(1, std::string(8, '\x01'))))},
        {"a 10-byte varint", model_of(varint_field(99, ~std::uint64_t{0}))},
        {"unknown fields of every wire type", model_of("\x48\x01\x51" + std::string(8, '\0') + "\x5D" + std::string(4, '\0')) +
                                                  std::string("\x42\x00", 2)},
        {"attribute type twice", model_of(bytes_field(1, attribute(varint_field(20, 1) + varint_field(20, 1))))},
        {"attribute type 4", model_of(bytes_field(1, attribute(varint_field(20, 4))))},
        {"attribute f as a varint", model_of(bytes_field(1, attribute(varint_field(2, 1))))},
        {"sparse initializer", model_of(varint_field(15, 0))},
        {"data location external", model_of(bytes_field(5, varint_field(14, 1)))},
        {"domain", model_of(bytes_field(1, bytes_field(7, "ai.x")))},
    };
    const std::string expected[] = {
        "decoded", "decoded", "decoded", "decoded", "decoded",
        "not supported by the denoise runners: unknown attribute value",
        "not supported by the denoise runners: unknown attribute value",
        "not supported by the denoise runners: unknown attribute value",
        "not supported by the denoise runners: sparse initializers",
        "not supported by the denoise runners: external tensor data",
        "not supported by the denoise runners: a custom operator domain",
    };
    for (std::size_t i = 0; i < std::size(limits); ++i) EXPECT_EQ(decoded(limits[i].second), expected[i]) << limits[i].first;
}

// A tile input of `channels` channels named "x".
std::string tile_input(std::uint64_t channels) {
    const std::string dims = bytes_field(1, varint_field(1, 1)) + bytes_field(1, varint_field(1, channels));
    return bytes_field(11, bytes_field(1, "x") + bytes_field(2, bytes_field(1, varint_field(1, 1) + bytes_field(2, dims))));
}

TEST(OnnxReader, MemoryStaysWithinASmallMultipleOfTheFile) {
    zorva_test::TempDir dir;
    // Every list at its cap: 2,048 nodes of 16 attributes of 16 integers each.
    const std::string attribute = bytes_field(5, bytes_field(1, "pads") + bytes_field(8, std::string(16, '\x01')));
    const std::string capped = model_of(tile_input(4) + times(bytes_field(1, times(attribute, 16)), 2048));
    // A network with 8 MiB of weights: 1 × 1 from 1,024 to 2,048 channels, weights as raw bytes.
    const std::string raw(std::size_t{1024} * 2048 * 4, '\0');
    const std::string weights = bytes_field(5, varint_field(1, 2048) + varint_field(1, 1024) + varint_field(1, 1) +
                                                  varint_field(1, 1) + varint_field(2, 1) + bytes_field(8, "w") +
                                                  bytes_field(9, raw));
    const std::string conv = bytes_field(1, bytes_field(1, "x") + bytes_field(1, "w") + bytes_field(2, "y") +
                                                bytes_field(4, "Conv"));
    const std::string big = model_of(tile_input(1024) + weights + conv + bytes_field(12, bytes_field(1, "y")));
    struct Case {
        const char* what;
        const std::string& bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"capped lists", capped, "not supported by the denoise runners: not one input and one output"},
        {"8 MiB of weights", big, "valid"},
    };
    for (const Case& c : cases) {
        const fs::path p = dir.path() / "model.onnx";
        zorva_test::write_text(p, c.bytes);
        std::string got;
        const std::uint64_t growth = zorva_test::peak_growth([&] { got = outcome(onnx::read(p)); });
        EXPECT_EQ(got, c.expected) << c.what;
        // The buffer, the decoded records and the converted weights; the capped records cost
        // more than their bytes but are bounded whatever the file holds.
        EXPECT_LT(growth, zorva_test::memory_bound(std::max<std::uint64_t>(3 * c.bytes.size(), 16u << 20))) << c.what << ": " << growth;
    }
}

TEST(OnnxReader, AModelCutAtEveryByteIsRefusedOrWhole) {
    const std::vector<std::uint8_t> bytes = zorva_test::read_file(export_path("plain"));
    auto whole = onnx::read(export_path("plain"));
    ASSERT_TRUE(whole);
    std::size_t refused = 0;
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        auto g = onnx_proto::decode({bytes.data(), cut});
        if (!g) {
            ++refused;
            continue;
        }
        auto n = onnx::walk(*g);
        // Cut between fields after the graph, the model is whole; else it must be refused.
        if (n) {
            EXPECT_EQ(*n, *whole) << cut;
        }
    }
    EXPECT_GT(refused, bytes.size() / 2);
}

TEST(OnnxReader, FilesTooLargeOrMissingAreRefusedBeforeReading) {
    zorva_test::TempDir dir;
    // Sparse files: their size is set, never written.
    for (auto [size, expected] : {std::pair<std::uint64_t, std::string>{600ull << 20, "not a valid network: model file too large"},
                                  {553648129ull, "not a valid network: model file too large"},
                                  {0, "not a valid network: malformed or oversized ONNX protobuf"}}) {
        const fs::path p = dir.path() / "sparse.onnx";
        const int fd = ::open(p.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        ::close(fd);
        EXPECT_EQ(outcome(onnx::read(p)), expected) << size;
    }
    EXPECT_EQ(outcome(onnx::read(dir.path() / "missing.onnx")), "not a valid network: No such file or directory");
}

}  // namespace
