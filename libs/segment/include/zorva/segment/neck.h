#pragma once
// The feature neck: the backbone's grid turned into maps at four scales (4, 2, 1 and 0.5 times
// its side), each of `output` channels.

#include <cstddef>
#include <expected>
#include <variant>
#include <vector>

#include "zorva/segment/error.h"
#include "zorva/segment/nn.h"

namespace zorva::segment::neck {

// Channel widths; the default is the model's, tests scale them down.
struct Config {
    std::size_t input = 1024;   // the backbone's features
    std::size_t half = 512;     // after the first transposed convolution
    std::size_t quarter = 256;  // after the second (scale 4)
    std::size_t output = 256;   // every level's maps
};

struct Scale {
    struct Up4 {
        nn::ConvTranspose2d first, second;
    };
    struct Up2 {
        nn::ConvTranspose2d first;
    };
    struct Same {};
    struct Down2 {};
    std::variant<Up4, Up2, Same, Down2> part;
};

struct Level {
    Scale scale;
    nn::Conv2d proj1, proj2;
};

class Neck {
public:
    // "fpn_layers.{0…3}", all four levels, so every level's weights must be there.
    static std::expected<Neck, Error> create(const tensor::WeightView& view, const Config& config = {});
    // The first min(count, 4) levels' maps of x (B, input, H, W), in level order.
    std::expected<std::vector<tensor::Tensor>, Error> forward(const tensor::Tensor& x, std::size_t count) const;

private:
    std::vector<Level> levels_;
};

}  // namespace zorva::segment::neck
