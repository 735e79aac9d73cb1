/*
 * Turns a fixed table of definitions into a library of scenes with titles, camera data and nominal
 * sizes, and renders a scene scaled to a longest side. Building a scene paints nothing; the render
 * methods first compute a size with fit, then pass it with the kind and seed to the row painter.
 * They differ only in threading and in whether they can be stopped.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "zorva/scenes/scene.h"

namespace zorva::scenes {
namespace {

using enum SceneKind;

// Order matters: build derives the number, camera, exposure and capture time from an entry's
// position, so inserting one in the middle changes those of the entries after it. Scenes of the
// same kind differ in their pictures through the seed.
const std::array<Def, 24> DEFINITIONS = {{
    {"Lake at first light", "Dolomites", {"mountains", "lake", "sunrise"}, 11, MountainLake, false},
    {"Dune ridges", "Namib", {"desert", "dunes"}, 7, Dunes, false},
    {"Last light over the sea", "Big Sur", {"ocean", "sunset"}, 3, Seascape, false},
    {"Aurora over the ridge", "Lofoten", {"night", "aurora", "stars"}, 21, Aurora, false},
    {"Morning fog", "Black Forest", {"forest", "fog"}, 5, ForestFog, false},
    {"Lavender rows", "Valensole", {"fields", "lavender", "summer"}, 9, Lavender, false},
    {"Cosmos bloom", "Home garden", {"flower", "macro", "bokeh"}, 13, Flower, true},
    {"Canyon walls", "Utah", {"canyon", "rock"}, 17, Canyon, false},
    {"Lagoon", "Maldives", {"beach", "tropical"}, 19, Lagoon, false},
    {"Blue hour peaks", "Patagonia", {"mountains", "blue hour"}, 23, BluePeaks, false},
    {"Still water", "Banff", {"mountains", "lake"}, 41, MountainLake, false},
    {"Golden horizon", "Algarve", {"ocean", "sunset"}, 44, Seascape, false},
    {"Afternoon sand", "Sahara", {"desert"}, 57, Dunes, true},
    {"Green curtains", "Yukon", {"night", "aurora"}, 60, Aurora, false},
    {"Pink petals", "Home garden", {"flower", "macro"}, 71, Flower, false},
    {"Valley haze", "Oregon", {"forest", "fog"}, 73, ForestFog, false},
    {"Red layers", "Arizona", {"canyon"}, 79, Canyon, true},
    {"Turquoise shallows", "Bahamas", {"beach"}, 83, Lagoon, false},
    {"Evening fields", "Provence", {"fields"}, 89, Lavender, false},
    {"Cold summit", "Alps", {"mountains", "snow"}, 97, BluePeaks, false},
    {"Alpenglow", "Zermatt", {"mountains"}, 101, MountainLake, true},
    {"Calm sea", "Crete", {"ocean"}, 107, Seascape, false},
    {"Violet bloom", "Kew", {"flower"}, 113, Flower, false},
    {"Wind lines", "Death Valley", {"desert"}, 127, Dunes, false},
}};

struct Camera {
    std::string_view body, lens;
    float focal_mm;
};
constexpr std::array<Camera, 3> CAMERAS = {{
    {"Synthetic S1", "24-70mm f/2.8", 35.0f},
    {"Synthetic S1", "70-200mm f/4", 135.0f},
    {"Synthetic X2", "16-35mm f/4", 18.0f},
}};
constexpr Camera MACRO{"Synthetic X2", "90mm f/2.8 Macro", 90.0f};

// These three tables are read with the same index, so each column is one exposure: the second is
// f/8 at 1/500 and ISO 200.
constexpr std::array<float, 4> APERTURES = {2.8f, 8.0f, 11.0f, 4.0f};
constexpr std::array<std::string_view, 4> SHUTTERS = {"1/250", "1/500", "1/125", "1/1000"};
constexpr std::array<std::uint32_t, 4> ISOS = {100, 200, 64, 100};

Scene build(const Def& def, std::size_t i) {
    Scene s;
    s.title = std::string(def.title);
    for (std::string_view k : def.keywords) {
        if (!k.empty()) s.keywords.push_back(k);
    }
    s.place = def.place;
    s.seed = def.seed;
    s.kind = def.kind;
    s.number = static_cast<std::uint32_t>(i + 1);
    s.width = def.portrait ? 4000 : 6000;
    s.height = def.portrait ? 6000 : 4000;

    // Flowers take the macro lens whatever their position; the others cycle through the three
    // cameras.
    const Camera& cam = def.kind == Flower ? MACRO : CAMERAS[i % 3];
    s.camera = cam.body;
    s.lens = cam.lens;
    s.focal_mm = cam.focal_mm;
    s.aperture = APERTURES[i % 4];
    s.shutter = SHUTTERS[i % 4];
    s.iso = ISOS[i % 4];
    // These overrides must follow the table values they replace. The aperture stays as the table
    // gave it, and fog keeps its ISO too.
    if (def.kind == Aurora) {
        s.shutter = "8";
        s.iso = 3200;
    } else if (def.kind == BluePeaks) {
        s.shutter = "1/4";
        s.iso = 400;
    } else if (def.kind == ForestFog) {
        s.shutter = "1/60";
    }
    // The remainders keep each field valid: months 3 to 9, days 1 to 27, hours 5 to 19. For i = 6
    // the result is month 9, day 4, at 08:42.
    s.captured = fmt::format("2026-{:02}-{:02}T{:02}:{:02}:00", i % 7 + 3, 5 * i % 27 + 1, 3 * i % 15 + 5, 17 * i % 60);
    return s;
}

// Nearest integer, halves away from zero; 0 for a negative or undefined value.
std::size_t side(float v) noexcept {
    // The test comes before the cast because converting a negative or NaN float to an unsigned
    // type is undefined; NaN fails the comparison and gives 0.
    const float r = std::round(v);
    return r > 0.0f ? static_cast<std::size_t>(r) : 0;
}

}  // namespace

// Shrinks but never enlarges. A 6000 by 4000 scene with max_side 1200 has aspect 1.5 and becomes
// 1200 by 800; its portrait counterpart becomes 800 by 1200.
Scene::Size Scene::fit(std::size_t max_side) const noexcept {
    const std::size_t longest = std::max<std::size_t>(std::max(width, height), 1);
    const std::size_t target = std::min(longest, max_side);
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const auto t = static_cast<float>(target);
    Size size = aspect >= 1.0f ? Size{target, side(t / aspect)} : Size{side(aspect * t), target};
    // Very thin scenes or a max_side of 0 would round a side to 0; at least one pixel is kept each
    // way, so the painter gets a picture to paint.
    size.width = std::max<std::size_t>(size.width, 1);
    size.height = std::max<std::size_t>(size.height, 1);
    return size;
}

raster::RgbImage Scene::render_fit(std::size_t max_side) const {
    const Size size = fit(max_side);
    return paint::render_rows(kind, seed, size.width, size.height, true);
}

// Gives the same pixels as render_fit, painted on the calling thread alone.
raster::RgbImage Scene::render_fit_serial(std::size_t max_side) const {
    const Size size = fit(max_side);
    return paint::render_rows(kind, seed, size.width, size.height, false);
}

// Empty only when stop ended the painting early. The flag is negated because the painter asks for
// parallel, not serial.
std::optional<raster::RgbImage> Scene::render_fit_unless(std::size_t max_side, bool serial, const paint::Stop& stop) const {
    const Size size = fit(max_side);
    return paint::render_rows_unless(kind, seed, size.width, size.height, !serial, stop);
}

// Each call builds a new list in table order, so the scene at index i carries number i + 1.
std::vector<Scene> demo_library() {
    std::vector<Scene> scenes;
    scenes.reserve(DEFINITIONS.size());
    for (std::size_t i = 0; i < DEFINITIONS.size(); ++i) scenes.push_back(build(DEFINITIONS[i], i));
    return scenes;
}

}  // namespace zorva::scenes
