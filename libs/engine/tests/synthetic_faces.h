// A made-up library for the face features end to end: PNG photos of eight people (written by
// faces_py/synthetic_faces.py, each face a colour field of its person's own, moved, scaled and
// noisy from photo to photo), a detector that finds those fields as blobs standing out of the
// background, and the tiny recogniser of face_recognize_fixture.h installed and chosen, run by
// the real runtime. The library is kept on disk, so that its journal and face files are real.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "face_recognize_fixture.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "wait_until.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/cmd/faces/face_detect.h"
#include "zorva/engine/library/opening.h"
#include "zorva/faces/align/align.h"

namespace synthetic_faces {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace fd = zorva::engine::cmd::face_detect;

inline constexpr std::array<std::string_view, 8> PEOPLE = {"Ada", "Bram", "Cleo", "Dara", "Emil", "Fenna", "Goran", "Hana"};

struct Face {
    std::size_t person = 0;
    zorva::geom::Rect box;  // fractions of the photo
};

struct Shot {
    std::string file;  // name in the photos' folder
    std::uint32_t width = 0, height = 0;
    std::vector<Face> faces;
    int take = -1;  // which photo of its one person it is; -1 for a photo of several
};

// The photos written into `folder`; empty when the script failed (the failure is reported).
inline std::vector<Shot> write_photos(const fs::path& folder, int per_person = 3) {
    std::string said;
    if (!zorva_test::run_python(std::string(ZORVA_SOURCE_DIR) + "/libs/engine/tests/faces_py/synthetic_faces.py",
                                "'" + folder.string() + "' " + std::to_string(per_person), said))
        return {};
    std::vector<Shot> shots;
    std::istringstream lines(said);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        Shot shot;
        if (!(in >> shot.file >> shot.width >> shot.height)) continue;
        std::size_t person = 0;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        while (in >> person >> x0 >> y0 >> x1 >> y1)
            shot.faces.push_back({person, {x0 / shot.width, y0 / shot.height, x1 / shot.width, y1 / shot.height}});
        if (shot.faces.size() == 1) {
            const auto at = shot.file.rfind('_');
            shot.take = std::stoi(shot.file.substr(at + 1));
        }
        shots.push_back(std::move(shot));
    }
    EXPECT_FALSE(shots.empty()) << said;
    return shots;
}

// Finds every patch that stands out of the picture's border colour (the sum of the three
// channels' differences above 60) and is at least 8 × 8 pixels in area, in the order their
// first rows are met; its landmarks sit where the recogniser's template puts them in a square.
class BlobDetector final : public fd::Detector {
public:
    std::expected<std::vector<fd::Face>, zorva::base::ErrorCause> detect(std::span<const std::uint8_t> rgb,
                                                                          std::uint32_t width, std::uint32_t height,
                                                                          const fd::DetectOptions& options) const override {
        const std::size_t W = width, H = height;
        if (W < 2 || H < 2 || rgb.size() != W * H * 3) return std::vector<fd::Face>{};
        std::array<double, 3> background{};
        std::size_t border = 0;
        for (std::size_t y = 0; y < H; ++y)
            for (std::size_t x = 0; x < W; ++x)
                if (y == 0 || x == 0 || y + 1 == H || x + 1 == W) {
                    for (std::size_t c = 0; c < 3; ++c) background[c] += rgb[(y * W + x) * 3 + c];
                    ++border;
                }
        for (auto& v : background) v /= static_cast<double>(border);
        std::vector<std::uint8_t> in_blob(W * H, 0);
        for (std::size_t p = 0; p < W * H; ++p) {
            double away = 0;
            for (std::size_t c = 0; c < 3; ++c) away += std::abs(rgb[p * 3 + c] - background[c]);
            in_blob[p] = away > 60;
        }
        std::vector<fd::Face> faces;
        std::vector<std::size_t> stack;
        for (std::size_t start = 0; start < W * H && faces.size() < options.max_faces; ++start) {
            if (in_blob[start] != 1) continue;
            std::size_t x0 = W, y0 = H, x1 = 0, y1 = 0, area = 0;
            in_blob[start] = 2;
            stack.assign(1, start);
            while (!stack.empty()) {
                const std::size_t p = stack.back();
                stack.pop_back();
                const std::size_t x = p % W, y = p / W;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                ++area;
                for (const std::size_t q : {x > 0 ? p - 1 : p, x + 1 < W ? p + 1 : p, y > 0 ? p - W : p, y + 1 < H ? p + W : p})
                    if (in_blob[q] == 1) {
                        in_blob[q] = 2;
                        stack.push_back(q);
                    }
            }
            if (area < 64) continue;
            fd::Face f;
            f.box = {static_cast<double>(x0) / W, static_cast<double>(y0) / H, static_cast<double>(x1 + 1) / W,
                     static_cast<double>(y1 + 1) / H};
            for (std::size_t k = 0; k < 5; ++k)
                f.landmarks[k] = {f.box.x0 + zorva::faces::align::TEMPLATE[k].x / 112.0 * (f.box.x1 - f.box.x0),
                                  f.box.y0 + zorva::faces::align::TEMPLATE[k].y / 112.0 * (f.box.y1 - f.box.y0)};
            f.score = 0.9f;
            faces.push_back(f);
        }
        return faces;
    }
};

inline zorva::meta::Region face_region(const Face& face, std::optional<std::string> name) {
    return {face.box, zorva::meta::RegionKind::face(), std::move(name), std::nullopt};
}

// Which face regions a shot's photo starts with.
using StartingRegions = std::function<std::vector<zorva::meta::Region>(const Shot&)>;

// The first photo of each person comes with the face named, the second with it unnamed; the
// others, and the photo of two, have no face region and wait for a search.
inline std::vector<zorva::meta::Region> named_then_unnamed(const Shot& shot) {
    if (shot.take == 0) return {face_region(shot.faces[0], std::string(PEOPLE[shot.faces[0].person]))};
    if (shot.take == 1) return {face_region(shot.faces[0], std::nullopt)};
    return {};
}

// The library on disk (folder "library"), the photos beside it (folder "photos"), one a
// minute apart from 10:00, each added as a step of its own; photo ids follow the shots from 1.
struct Library : face_recognize_fixture::Faces {
    fs::path folder = dir.path() / "library";
    fs::path photos = dir.path() / "photos";
    std::vector<Shot> shots;

    explicit Library(const StartingRegions& regions = named_then_unnamed, int per_person = 3) {
        auto with_files = std::move(session).with_fs();
        session = std::move(with_files);
        session.processors = [] { return std::uint64_t{4}; };
        session.faces.detector = std::make_shared<BlobDetector>();
        EXPECT_TRUE(zorva::engine::LibraryFiles{session}.open_library(folder, false));
        shots = write_photos(photos, per_person);
        for (std::size_t i = 0; i < shots.size(); ++i) {
            const Shot& shot = shots[i];
            auto photo = zm::Photo::create(id_of(i), zm::Source::file((photos / shot.file).string()), shot.file, "PNG",
                                           shot.width, shot.height, "2026-05-02T09:00:00");
            photo.captured = fmt::format("2026-05-01T{:02}:{:02}:00", 10 + i / 60, i % 60);
            photo.file_size = fs::file_size(photos / shot.file);
            photo.meta.regions = regions(shot);
            EXPECT_TRUE(session.commit("Add Photo", zorva::catalog::ops::AddPhoto{std::move(photo)})) << shot.file;
        }
    }

    static zm::PhotoId id_of(std::size_t shot) { return zm::PhotoId{shot + 1}; }

    // One frame's "faces.pump".
    nlohmann::json pump(const nlohmann::json& params) {
        auto got = session.execute("faces.pump", params);
        EXPECT_TRUE(got) << got.error().message();
        return got ? *got : nlohmann::json();
    }

    // Frames at full pace until nothing is outstanding; the worker's threads work meanwhile.
    nlohmann::json run_dry() {
        nlohmann::json last;
        EXPECT_TRUE(zorva_test::wait_until(
            [&] {
                last = pump({{"pace", "full"}});
                return last.value("active", false) && last.value("pendingPhotos", 1) == 0;
            },
            std::chrono::seconds(60), std::chrono::milliseconds(5)))
            << last.dump();
        return last;
    }

    std::size_t faces() const {
        std::size_t n = 0;
        for (const auto& shot : shots) n += shot.faces.size();
        return n;
    }
};

}  // namespace synthetic_faces
