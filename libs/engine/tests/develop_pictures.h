#pragma once
// Photo files drawn for the develop commands' tests by tests/py/develop_pictures.py (numpy,
// Pillow, OpenCV), opened through the real file loaders, and renders handed back to it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "develop_samples.h"
#include "python_ref.h"
#include "python_session.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/photo_sources.h"
#include "zorva/pipeline/render.h"
#include "zorva/pipeline/source.h"

namespace develop_pictures {

namespace zm = zorva::catalog::model;

inline std::string script() { return std::string(ZORVA_TEST_DIR) + "/py/develop_pictures.py"; }

// A script's answer lines by their first word; a failing script fails the test. The scripts
// keep nothing in the modules they import: one Python for a suite's questions.
inline std::map<std::string, std::vector<double>> ask_script(const std::string& path, const std::string& args) {
    std::string out;
    if (!zorva_test::shared_python().run(path, args, out)) return {};
    return zorva_test::parse_named(out);
}
inline std::map<std::string, std::vector<double>> ask(const std::string& args) { return ask_script(script(), args); }

// A folder of its own for one test, removed with it.
class Scratch {
public:
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zorva-develop-XXXXXX").string();
        if (::mkdtemp(pattern.data())) dir_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
};

// A session with the real loaders holding the file as photo 1, active and selected.
inline zorva::engine::Session session_with(const std::string& file, std::uint32_t w, std::uint32_t h) {
    auto s = zorva::engine::Session().with_fs();
    samples::add(s, zm::Photo::create(zm::PhotoId{1}, zm::Source::file(file), "1.png", "PNG", w, h,
                                      "2026-09-28T09:30:00"));
    s.library.view.active = zm::PhotoId{1};
    s.library.view.selection = {zm::PhotoId{1}};
    return s;
}

// The photo rendered with its present settings into w × h (the crop's proportions kept).
inline zorva::raster::Rgba8Image render(zorva::engine::Session& s, std::uint64_t w, std::uint64_t h) {
    const auto source = zorva::engine::PhotoSources{s}.source_now(zm::PhotoId{1}, zorva::engine::Level::Preview);
    EXPECT_TRUE(source) << source.error();
    if (!source) return {};
    zorva::pipeline::RenderRequest request;
    request.width = w;
    request.height = h;
    return zorva::pipeline::render(**source, zorva::engine::SourceFacts{s}.source_info(zm::PhotoId{1}),
                                   s.library.catalog.find_photo(zm::PhotoId{1})->develop.handle(), request)
        .image;
}

// A picture the script draws ("horizon", "grid", …, with the request's arguments after the
// file), opened as photo 1 of its own session; removed with it.
class Drawn {
public:
    Drawn(const std::string& what, const std::string& args, std::uint32_t w, std::uint32_t h)
        : answer(ask(what + " " + scratch_.path("drawn.png") + " " + args)),
          session(session_with(scratch_.path("drawn.png"), w, h)) {}

    // The script's measure ("level", "parallel") of the photo rendered as it is now.
    std::map<std::string, std::vector<double>> measure(const std::string& what, std::uint64_t w, std::uint64_t h) {
        const auto image = render(session, w, h);
        const auto path = scratch_.path("render.raw");
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.pixels().data()),
                  static_cast<std::streamsize>(image.pixel_count() * sizeof(zorva::raster::Rgba8)));
        out.close();
        return ask(what + " " + path + " " + std::to_string(image.width()) + " " + std::to_string(image.height()));
    }

private:
    Scratch scratch_;

public:
    std::map<std::string, std::vector<double>> answer;  // what the script printed while drawing
    zorva::engine::Session session;
};

}  // namespace develop_pictures
