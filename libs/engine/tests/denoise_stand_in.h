#pragma once
// A stand-in denoise model for the tests: its runner spreads each Bayer cell's red, mean green
// and blue over the cell's four output pixels (a nearest-neighbour demosaic), times a gain, on
// any tile side; and flat raw photos to make pictures of.

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "denoise_raws.h"
#include "zorva/base/thread_name.h"
#include "zorva/denoise_core/run/runner.h"
#include "zorva/engine/denoise/state.h"

namespace denoise_stand_in {

namespace run = zorva::denoise_core::run;
namespace dn = zorva::engine::denoise;

inline constexpr std::size_t SIDE = 64;
inline constexpr float GREY = 0.25f;

class SplitRunner final : public run::TileRunner {
public:
    std::function<void()> before;  // called first, on the tile's thread
    float gain = 1.0f;
    mutable std::atomic<int> tiles{0};

    std::expected<std::vector<float>, run::Error> run(std::span<const float> tile) const override {
        {
            std::lock_guard held(lock_);
            threads_.insert(std::string(zorva::base::current_thread_name()));
            pthread_attr_t attr;
            std::size_t stack = 0;
            if (pthread_getattr_np(pthread_self(), &attr) == 0) {
                pthread_attr_getstacksize(&attr, &stack);
                pthread_attr_destroy(&attr);
            }
            smallest_stack_ = std::min(smallest_stack_, stack);
        }
        ++tiles;
        if (before) before();
        const auto n = static_cast<std::size_t>(std::lround(std::sqrt(static_cast<double>(tile.size()) / 4)));
        const std::size_t plane = n * n, out_side = 2 * n;
        std::vector<float> out(12 * plane);
        for (std::size_t y = 0; y < out_side; ++y)
            for (std::size_t x = 0; x < out_side; ++x) {
                const std::size_t cell = (y / 2) * n + x / 2, at = y * out_side + x;
                out[at] = gain * tile[cell];
                out[4 * plane + at] = gain * (tile[plane + cell] + tile[2 * plane + cell]) / 2;
                out[8 * plane + at] = gain * tile[3 * plane + cell];
            }
        return out;
    }
    std::set<std::string> threads() const {
        std::lock_guard held(lock_);
        return threads_;
    }
    std::size_t smallest_stack() const {
        std::lock_guard held(lock_);
        return smallest_stack_;
    }

private:
    mutable std::mutex lock_;
    mutable std::set<std::string> threads_;
    mutable std::size_t smallest_stack_ = SIZE_MAX;
};

class FakeModel final : public dn::Model {
public:
    std::shared_ptr<SplitRunner> tiles = std::make_shared<SplitRunner>();
    std::uint64_t per_tile = 1024;
    mutable std::vector<std::uint32_t> asked;  // the lanes of each runner call

    std::pair<std::shared_ptr<const run::TileRunner>, std::uint32_t> runner(dn::RunOn,
                                                                            std::uint32_t threads) const override {
        asked.push_back(threads);
        return {tiles, threads};
    }
    std::expected<nlohmann::json, zorva::base::ErrorCause> self_test(dn::RunOn) const override {
        return nlohmann::json::object();
    }
    std::uint64_t bytes_per_tile() const override { return per_tile; }
    nlohmann::json device(dn::RunOn) const override { return {{"kind", "cpu"}}; }
};

// SIDE × SIDE at GREY: Bayer RGGB unless another pattern or three samples per pixel are asked for.
inline std::vector<std::uint8_t> flat_dng(std::optional<zorva::raw::Cfa> cfa, std::size_t samples_per_pixel = 1) {
    using denoise_raws::BLACK, denoise_raws::WHITE;
    const auto level = static_cast<std::uint16_t>(BLACK + GREY * (WHITE - BLACK) + 0.5f);
    return denoise_raws::raw_dng(SIDE, SIDE, std::move(cfa), samples_per_pixel,
                                 std::vector<std::uint16_t>(SIDE * SIDE * samples_per_pixel, level));
}

}  // namespace denoise_stand_in
