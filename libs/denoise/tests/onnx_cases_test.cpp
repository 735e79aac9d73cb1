// The ONNX test data's node cases of the six operators the reader knows, converted from the
// installed libonnx-testdata: those inside the subset are read into the layers they describe,
// the others refused with the specific text.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "python_session.h"
#include "shared_tools.h"
#include "zorva/denoise/onnx.h"

namespace {

using namespace zorva::denoise;
namespace fs = std::filesystem;

std::string outcome(const fs::path& file) {
    auto n = onnx::read(file);
    if (!n) return n.error().message();
    std::string kinds;
    for (const net::Op& op : n->ops) {
        static const char* const NAMES[] = {"Conv", "JoinConv", "Up", "Pool", "Shuffle"};
        kinds += std::string(kinds.empty() ? "" : " ") + NAMES[op.index()];
        if (const auto* c = std::get_if<net::Conv>(&op); c && c->slope) kinds += "+slope";
        if (const auto* u = std::get_if<net::Up>(&op); u && u->slope) kinds += "+slope";
    }
    std::string shapes;
    for (const net::Shape& shape : n->shapes) shapes += " " + std::to_string(shape.channels) + "@" + std::to_string(shape.level);
    return "read: " + kinds + ";" + shapes;
}

TEST(OnnxTestData, CasesOfTheSixOperators) {
    zorva_test::TempDir dir;
    std::string out;
    ASSERT_TRUE(zorva_test::shared_python().run(
        std::string(ZORVA_SOURCE_DIR) + "/libs/faces/tests/onnx/convert_cases.py",
        "--operators Conv,ConvTranspose,MaxPool,DepthToSpace,Concat,LeakyRelu '" + dir.path().string() + "'", out))
        << out;
    const std::string U = "not supported by the denoise runners: ";
    const std::string V = "not a valid network: ";
    const std::map<std::string, std::string> expected = {
        {"node-test_basic_conv_with_padding", "read: Conv; 1@0 1@0"},
        {"node-test_basic_conv_without_padding", U + "a convolution that is not padded to keep its size"},
        {"node-test_concat_1d_axis_0", U + "the input's channel count is not written in the file"},
        {"node-test_concat_1d_axis_negative_1", U + "the input's channel count is not written in the file"},
        {"node-test_concat_2d_axis_0", U + "Concat on another axis than the channels"},
        {"node-test_concat_2d_axis_1", V + "`Concat` reads `value1`, which nothing makes"},
        {"node-test_concat_2d_axis_negative_1", U + "Concat on another axis than the channels"},
        {"node-test_concat_2d_axis_negative_2", U + "Concat on another axis than the channels"},
        {"node-test_concat_3d_axis_0", U + "Concat on another axis than the channels"},
        {"node-test_concat_3d_axis_1", V + "`Concat` reads `value1`, which nothing makes"},
        {"node-test_concat_3d_axis_2", U + "Concat on another axis than the channels"},
        {"node-test_concat_3d_axis_negative_1", U + "Concat on another axis than the channels"},
        {"node-test_concat_3d_axis_negative_2", U + "Concat on another axis than the channels"},
        {"node-test_concat_3d_axis_negative_3", U + "Concat on another axis than the channels"},
        {"node-test_conv_with_autopad_same", U + "a convolution with strides, dilation or groups"},
        {"node-test_conv_with_strides_and_asymmetric_padding", U + "a convolution with strides, dilation or groups"},
        {"node-test_conv_with_strides_no_padding", U + "a convolution with strides, dilation or groups"},
        {"node-test_conv_with_strides_padding", U + "a convolution with strides, dilation or groups"},
        {"node-test_convtranspose", U + "a transposed convolution other than 2 × 2 with stride 2"},
        {"node-test_convtranspose_1d", V + "a weight tensor that is not four-dimensional"},
        {"node-test_convtranspose_3d", V + "a weight tensor that is not four-dimensional"},
        {"node-test_convtranspose_autopad_same", U + "a transposed convolution other than 2 × 2 with stride 2"},
        {"node-test_convtranspose_dilations", U + "a transposed convolution other than 2 × 2 with stride 2"},
        {"node-test_convtranspose_kernel_shape", U + "an unknown operator attribute"},
        {"node-test_convtranspose_output_shape", U + "an unknown operator attribute"},
        {"node-test_convtranspose_pad", U + "a transposed convolution other than 2 × 2 with stride 2"},
        {"node-test_convtranspose_pads", U + "a transposed convolution other than 2 × 2 with stride 2"},
        {"node-test_convtranspose_with_kernel", U + "an unknown operator attribute"},
        {"node-test_depthtospace_crd_mode", "read: Shuffle; 8@0 2@-1"},
        {"node-test_depthtospace_crd_mode_example", "read: Shuffle; 8@0 2@-1"},
        {"node-test_depthtospace_dcr_mode", U + "depth-to-space other than block size 2 in CRD order"},
        {"node-test_depthtospace_example", U + "depth-to-space other than block size 2 in CRD order"},
        {"node-test_leakyrelu", U + "an unknown operator attribute"},
        {"node-test_leakyrelu_default", U + "the `LeakyRelu` operator"},
        {"node-test_leakyrelu_example", U + "the input's channel count is not written in the file"},
        {"node-test_maxpool_1d_default", U + "a max-pool other than 2 × 2 with stride 2"},
        {"node-test_maxpool_2d_ceil", U + "a max-pool other than 2 × 2 with stride 2"},
        {"node-test_maxpool_2d_default", U + "a max-pool other than 2 × 2 with stride 2"},
        {"node-test_maxpool_2d_dilations", U + "a max-pool other than 2 × 2 with stride 2"},
        {"node-test_maxpool_2d_pads", U + "a max-pool other than 2 × 2 with stride 2"},
        {"node-test_maxpool_2d_precomputed_pads", U + "a max-pool other than 2 × 2 with stride 2"},
        {"node-test_maxpool_2d_precomputed_same_upper", U + "a max-pool other than 2 × 2 with stride 2"},
        {"node-test_maxpool_2d_precomputed_strides", "read: Pool; 1@0 1@1"},
        {"node-test_maxpool_2d_same_lower", U + "a max-pool other than 2 × 2 with stride 2"},
        {"node-test_maxpool_2d_same_upper", U + "a max-pool other than 2 × 2 with stride 2"},
        {"node-test_maxpool_2d_strides", U + "a max-pool other than 2 × 2 with stride 2"},
        {"node-test_maxpool_2d_uint8", U + "the input's channel count is not written in the file"},
        {"node-test_maxpool_3d_default", U + "a max-pool other than 2 × 2 with stride 2"},
        {"node-test_maxpool_with_argmax_2d_precomputed_pads", V + "malformed or oversized ONNX protobuf"},
        {"node-test_maxpool_with_argmax_2d_precomputed_strides", V + "malformed or oversized ONNX protobuf"},
        {"pytorch-converted-test_Conv1d", V + "a weight tensor that is not four-dimensional"},
        {"pytorch-converted-test_Conv1d_dilated", V + "a weight tensor that is not four-dimensional"},
        {"pytorch-converted-test_Conv1d_groups", V + "a weight tensor that is not four-dimensional"},
        {"pytorch-converted-test_Conv1d_pad1", V + "a weight tensor that is not four-dimensional"},
        {"pytorch-converted-test_Conv1d_pad1size1", V + "a weight tensor that is not four-dimensional"},
        {"pytorch-converted-test_Conv1d_pad2", V + "a weight tensor that is not four-dimensional"},
        {"pytorch-converted-test_Conv1d_pad2size1", V + "a weight tensor that is not four-dimensional"},
        {"pytorch-converted-test_Conv1d_stride", V + "a weight tensor that is not four-dimensional"},
        {"pytorch-converted-test_Conv2d", U + "a 3 × 2 convolution"},
        {"pytorch-converted-test_Conv2d_depthwise", U + "a convolution with strides, dilation or groups"},
        {"pytorch-converted-test_Conv2d_depthwise_padded", U + "a convolution with strides, dilation or groups"},
        {"pytorch-converted-test_Conv2d_depthwise_strided", U + "a convolution with strides, dilation or groups"},
        {"pytorch-converted-test_Conv2d_depthwise_with_multiplier", U + "a convolution with strides, dilation or groups"},
        {"pytorch-converted-test_Conv2d_dilated", U + "a convolution with strides, dilation or groups"},
        {"pytorch-converted-test_Conv2d_groups", U + "a 3 × 2 convolution"},
        {"pytorch-converted-test_Conv2d_groups_thnn", U + "a 3 × 2 convolution"},
        {"pytorch-converted-test_Conv2d_no_bias", U + "a 3 × 2 convolution"},
        {"pytorch-converted-test_Conv2d_padding", U + "a convolution with strides, dilation or groups"},
        {"pytorch-converted-test_Conv2d_strided", U + "a convolution with strides, dilation or groups"},
        {"pytorch-converted-test_Conv3d", V + "a weight tensor that is not four-dimensional"},
        {"pytorch-converted-test_Conv3d_dilated", V + "a weight tensor that is not four-dimensional"},
        {"pytorch-converted-test_Conv3d_dilated_strided", V + "a weight tensor that is not four-dimensional"},
        {"pytorch-converted-test_Conv3d_groups", V + "a weight tensor that is not four-dimensional"},
        {"pytorch-converted-test_Conv3d_no_bias", V + "a weight tensor that is not four-dimensional"},
        {"pytorch-converted-test_Conv3d_stride", V + "a weight tensor that is not four-dimensional"},
        {"pytorch-converted-test_Conv3d_stride_padding", V + "a weight tensor that is not four-dimensional"},
        {"pytorch-converted-test_ConvTranspose2d", U + "a transposed convolution other than 2 × 2 with stride 2"},
        {"pytorch-converted-test_ConvTranspose2d_no_bias", U + "a transposed convolution other than 2 × 2 with stride 2"},
        {"pytorch-converted-test_LeakyReLU", U + "an unknown operator attribute"},
        {"pytorch-converted-test_LeakyReLU_with_negval", U + "an unknown operator attribute"},
        {"pytorch-converted-test_MaxPool1d_stride_padding_dilation", U + "a max-pool other than 2 × 2 with stride 2"},
        {"pytorch-converted-test_MaxPool2d_stride_padding_dilation", U + "a max-pool other than 2 × 2 with stride 2"},
        {"pytorch-operator-test_operator_concat2", V + "`Concat` reads `1`, which nothing makes"},
        {"pytorch-operator-test_operator_conv", U + "a convolution that is not padded to keep its size"},
        {"pytorch-operator-test_operator_convtranspose", U + "a transposed convolution other than 2 × 2 with stride 2"},
    };
    std::set<std::string> seen;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().stem().string();
        seen.insert(name);
        auto it = expected.find(name);
        EXPECT_TRUE(it != expected.end()) << "        {\"" << name << "\", \"" << outcome(entry.path()) << "\"},";
        if (it != expected.end()) EXPECT_EQ(outcome(entry.path()), it->second) << name;
    }
    for (const auto& [name, text] : expected) EXPECT_TRUE(seen.contains(name)) << name << " was not converted";
}

}  // namespace
