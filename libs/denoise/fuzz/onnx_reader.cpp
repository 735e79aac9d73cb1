// libFuzzer over the model reader: the wire decoder, then the walk onto the network's layers.
#include <cstddef>
#include <cstdint>

#include "zorva/denoise/onnx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto graph = zorva::denoise::onnx_proto::decode({data, size});
    if (graph) (void)zorva::denoise::onnx::walk(*graph);
    return 0;
}
