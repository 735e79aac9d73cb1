// Our probe, loaded graphs and inferred shapes against the ONNX package (python3-onnx:
// onnx.load, numpy_helper.to_array, shape_inference.infer_shapes), on models written with
// onnx.helper and on the operator cases of the ONNX test data (libonnx-testdata).

#include <gtest/gtest.h>

#include "model_files.h"

namespace {

using zorva_faces_test::run_script;

void check_folder(const zorva_test::TempDir& dir) {
    std::string out;
    EXPECT_TRUE(run_script("check_models.py", "'" + zorva_faces_test::dump_tool().string() + "' '" + dir.path().string() + "'",
                           out))
        << out;
}

TEST(OnnxReference, GeneratedModelsReadAsTheOnnxPackageReadsThem) {
    zorva_test::TempDir dir;
    std::string out;
    ASSERT_TRUE(run_script("make_models.py", "'" + dir.path().string() + "'", out)) << out;
    check_folder(dir);
}

TEST(OnnxReference, OperatorCasesOfTheOnnxTestDataReadAndInferAlike) {
    zorva_test::TempDir dir;
    std::string out;
    ASSERT_TRUE(run_script("convert_cases.py", "'" + dir.path().string() + "'", out)) << out;
    check_folder(dir);
}

}  // namespace
