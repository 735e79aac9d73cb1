#pragma once
// The kernel sources of libs/gpu/shaders, embedded when the library is built.

#include <string_view>

namespace zorva::gpu::shaders {

extern const std::string_view helpers;
extern const std::string_view box_median;
extern const std::string_view resample;
extern const std::string_view elementwise;
extern const std::string_view geometry;
extern const std::string_view masks;
extern const std::string_view finish;
extern const std::string_view nn_conv;
extern const std::string_view nn_pool;
extern const std::string_view faces_conv;
extern const std::string_view faces_ops;

}  // namespace zorva::gpu::shaders
