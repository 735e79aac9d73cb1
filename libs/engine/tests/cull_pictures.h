#pragma once
// Near-duplicates for the culling tests: the camera JPEGs of the test data as distinct
// shots, and copies of each made by ImageMagick (re-encoded, resized, cropped, brightened,
// blurred, darkened into clipping), once per test program.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "shared_tools.h"
#include "zorva/engine/session.h"

namespace cull_pictures {

namespace zm = zorva::catalog::model;
using zorva::engine::Session;

struct Variant {
    std::string kind;
    std::string args;  // ImageMagick options between input and output
};

// The kinds a search for look-alikes should find, then the two that change what is measured.
inline const std::vector<Variant>& variants() {
    static const std::vector<Variant> list = {
        {"quality60", "-quality 60"},
        {"resize50", "-resize 50%"},
        {"crop95", "-gravity center -crop 95%x95%+0+0 +repage"},
        {"modulate108", "-modulate 108"},
        {"blur", "-blur 0x4"},
        {"level", "-level 0,60%"},
    };
    return list;
}

struct Picture {
    std::string path;
    std::size_t source = 0;  // index of the camera JPEG it shows
    std::string kind;        // "original" or a variant's kind
    std::uint32_t width = 0, height = 0;
    std::uint64_t size = 0;
};

inline std::pair<std::uint32_t, std::uint32_t> size_of(const std::string& path) {
    const auto r = zorva_test::run("identify -format '%w %h' " + zorva_test::shell_quote(path), zorva_test::Stderr::dropped);
    std::uint32_t w = 0, h = 0;
    if (std::sscanf(r.output.c_str(), "%u %u", &w, &h) != 2) ADD_FAILURE() << "identify failed for " << path;
    return {w, h};
}

// Every camera JPEG (sorted by name) and its variants, in that order per source.
inline const std::vector<Picture>& pictures() {
    static zorva_test::TempDir dir;
    static const std::vector<Picture> list = [] {
        zorva_test::require_tool("convert");
        zorva_test::require_tool("identify");
        std::vector<std::string> sources;
        for (const auto& entry : std::filesystem::directory_iterator(std::string(ZORVA_SOURCE_DIR) +
                                                                     "/tests/data/exif-samples/jpg"))
            if (entry.is_regular_file() && entry.path().extension() == ".jpg") sources.push_back(entry.path().string());
        std::sort(sources.begin(), sources.end());
        std::vector<Picture> out;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            out.push_back({sources[i], i, "original"});
            const std::string stem = std::filesystem::path(sources[i]).stem().string();
            for (const Variant& v : variants()) {
                const std::string made = (dir / (stem + "-" + v.kind + ".jpg")).string();
                const auto r = zorva_test::run("convert " + zorva_test::shell_quote(sources[i]) + " " + v.args + " " +
                                               zorva_test::shell_quote(made));
                EXPECT_EQ(r.status, 0) << r.output;
                out.push_back({made, i, v.kind});
            }
        }
        for (Picture& p : out) {
            std::tie(p.width, p.height) = size_of(p.path);
            p.size = std::filesystem::file_size(p.path);
        }
        return out;
    }();
    return list;
}

// A photo of the picture with the given id, captured at `captured` when given.
inline zm::Photo photo_of(std::uint64_t id, const Picture& p, std::optional<std::string> captured = std::nullopt) {
    auto photo = zm::Photo::create(zm::PhotoId{id}, zm::Source::file(p.path),
                                   std::filesystem::path(p.path).filename().string(), "JPG", p.width, p.height,
                                   "2026-09-28T09:30:00");
    photo.file_size = p.size;
    photo.captured = std::move(captured);
    return photo;
}

// A session with the real loaders holding the pictures as photos 1, 2, … in list order.
inline Session library_of(const std::vector<Picture>& list) {
    Session s = Session().with_fs();
    for (std::size_t i = 0; i < list.size(); ++i) samples::add(s, photo_of(i + 1, list[i]));
    return s;
}

// The ids and similarities a "library.findSimilar" answer lists.
inline std::vector<std::pair<std::uint64_t, double>> found(const nlohmann::json& answer) {
    std::vector<std::pair<std::uint64_t, double>> out;
    for (const auto& p : answer.at("photos")) out.emplace_back(p.at("id").get<std::uint64_t>(), p.at("similarity").get<double>());
    return out;
}

}  // namespace cull_pictures
