// Tile runners for the run's tests: no network, outputs made from each cell's own inputs, and
// runners that fail, sleep or count.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "zorva/denoise_core/run/run.h"

namespace denoise_core_test {

namespace run = zorva::denoise_core::run;

// Each output pixel from its own cell: channel k of pixel (dx, dy) is the cell's sample at
// (dx, dy) times (k + 1), plus a quarter of the cell's red. Made from the values alone.
class PointwiseRunner : public run::TileRunner {
public:
    explicit PointwiseRunner(std::size_t tile) : tile_(tile) {}

    std::expected<std::vector<float>, run::Error> run(std::span<const float> in) const override {
        const std::size_t T = tile_, area = T * T, side = 2 * T;
        std::vector<float> out(12 * area);
        for (std::size_t i = 0; i < T; ++i)
            for (std::size_t j = 0; j < T; ++j)
                for (std::size_t dy = 0; dy < 2; ++dy)
                    for (std::size_t dx = 0; dx < 2; ++dx) {
                        const float site = in[(2 * dy + dx) * area + i * T + j];
                        for (std::size_t k = 0; k < 3; ++k)
                            out[k * 4 * area + (2 * i + dy) * side + 2 * j + dx] =
                                site * static_cast<float>(k + 1) + 0.25f * in[i * T + j];
                    }
        return out;
    }

private:
    std::size_t tile_;
};

// The pointwise runner, run through a hook first (which may fail the tile or wait).
class HookedRunner : public PointwiseRunner {
public:
    using Hook = std::function<std::optional<run::Error>(std::span<const float> in)>;
    HookedRunner(std::size_t tile, Hook hook) : PointwiseRunner(tile), hook_(std::move(hook)) {}

    std::expected<std::vector<float>, run::Error> run(std::span<const float> in) const override {
        const int now = ++running_;
        int seen = most_;
        while (now > seen && !most_.compare_exchange_weak(seen, now)) {
        }
        ++calls_;
        auto failed = hook_(in);
        --running_;
        if (failed) return std::unexpected(std::move(*failed));
        return PointwiseRunner::run(in);
    }
    int calls() const { return calls_; }
    int most_at_once() const { return most_; }

private:
    Hook hook_;
    mutable std::atomic<int> calls_{0}, running_{0}, most_{0};
};

// Answers every tile with `count` copies of `value`.
class FixedRunner : public run::TileRunner {
public:
    FixedRunner(std::size_t count, float value) : count_(count), value_(value) {}
    std::expected<std::vector<float>, run::Error> run(std::span<const float>) const override {
        return std::vector<float>(count_, value_);
    }

private:
    std::size_t count_;
    float value_;
};

// A mosaic of smooth, distinct values in 0.05 … 0.95.
inline std::vector<float> mosaic_of(std::size_t w, std::size_t h) {
    std::vector<float> m(w * h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            m[y * w + x] = 0.05f + 0.9f * static_cast<float>((x * 7 + y * 13) % 101) / 100.0f;
    return m;
}

}  // namespace denoise_core_test
