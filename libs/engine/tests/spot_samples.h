#pragma once
// Photos holding spots and red-eye corrections for the spot and red-eye commands' tests, and
// a stand-in source picture for the automatic source search.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "develop_samples.h"
#include "engine_samples.h"
#include "zorva/develop/document.h"
#include "zorva/engine/files/hooks.h"
#include "zorva/engine/session.h"

namespace spot_samples {

namespace zm = zorva::catalog::model;
namespace ds = zorva::develop::settings;
using develop_samples::fails;
using develop_samples::invalid;
using develop_samples::ok;
using nlohmann::json;
using zorva::engine::Session;
using zorva::geom::Point;

inline ds::Spot spot_at(double x, double y, std::optional<Point> source = std::nullopt, double size = 0.02) {
    ds::Spot s;
    s.mode = ds::SpotMode::Heal;
    s.points = {{x, y}};
    s.size = size;
    s.source_offset = source;
    return s;
}

// n small spots along a row, each with its source beside it.
inline std::vector<ds::Spot> spot_row(std::size_t n) {
    std::vector<ds::Spot> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(spot_at(0.05 + 0.9 * static_cast<double>(i) / static_cast<double>(n), 0.05, Point{0.01, 0.0},
                              0.001));
    return out;
}

inline ds::RedEye eye_at(double x, double y, bool pet = false) {
    ds::RedEye e;
    e.center = {x, y};
    e.rx = 0.02;
    e.ry = 0.015;
    e.pupil_size = 50;
    e.darken = 50;
    e.pet = pet;
    return e;
}

inline zm::Photo photo_holding(std::uint64_t id, std::vector<ds::Spot> spots, std::vector<ds::RedEye> eyes = {}) {
    auto p = samples::photo(id);
    auto doc = *p.develop;
    doc.spots = std::move(spots);
    doc.red_eye() = std::move(eyes);
    p.develop = zm::SharedSettings(std::move(doc));
    return p;
}

// Photo 1 holding the spots and eyes, photo 2 with neither; photo 1 active and selected.
inline Session session_holding(std::vector<ds::Spot> spots, std::vector<ds::RedEye> eyes = {},
                               std::optional<std::size_t> selected = std::nullopt) {
    Session s;
    samples::add(s, photo_holding(1, std::move(spots), std::move(eyes)));
    samples::add(s, samples::photo(2));
    s.library.view.active = zm::PhotoId{1};
    s.library.view.selection = {zm::PhotoId{1}};
    s.library.active_spot = selected;
    return s;
}

inline const std::vector<ds::Spot>& spots_of(const Session& s, std::uint64_t photo = 1) {
    return develop_samples::doc(s, photo).spots;
}
inline const std::vector<ds::RedEye>& eyes_of(const Session& s, std::uint64_t photo = 1) {
    return develop_samples::doc(s, photo).red_eye();
}

// Every file loads as a smooth 600 × 400 sky, brighter towards the bottom; answers the
// counter of loads.
inline std::shared_ptr<std::atomic<int>> install_sky(Session& s) {
    auto loads = std::make_shared<std::atomic<int>>(0);
    s.media.plain_loader = std::make_shared<const zorva::engine::files::PlainLoader>(zorva::engine::files::PlainLoader{
        [loads](const std::string&, std::uint64_t) -> std::expected<zorva::engine::files::Loaded, zorva::base::ErrorCause> {
            ++*loads;
            auto picture = zorva::raster::RgbImage::from_fn(600, 400, [](std::size_t x, std::size_t y) {
                const float t = static_cast<float>(y) / 400.0f, u = static_cast<float>(x) / 600.0f;
                return zorva::raster::Rgb{0.10f + 0.20f * t, 0.18f + 0.20f * t + 0.02f * u, 0.45f + 0.10f * t};
            });
            return zorva::engine::files::Loaded{std::move(picture), {}};
        }});
    return loads;
}

}  // namespace spot_samples
