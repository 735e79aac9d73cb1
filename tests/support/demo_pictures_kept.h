#pragma once
// Demo pictures painted once for all the processes of a test program. Every suite runs in a
// process of its own, and each one showing the demo library painted its thumbnails afresh:
// seconds of processor time per suite for the same pixels every time. The painter is a pure
// function of the scene and the size, so a picture read back is the one painting would give.
//
// The pictures lie in one folder of the build for every test program that keeps them, named
// after the libraries the painter is in (each file's size and time): the programs link the
// same painter, and a rebuilt one never meets the pictures of the one before, whose folders
// go.
// A picture is written under a name of its own and renamed, so a reader finds all of it or
// nothing. Only the demo library's own scenes are kept, and of their large pictures only the
// first few (the disk is shared); other scenes and pictures are painted as before, and so
// is any picture whose file is missing, short or of another scene.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "zorva/engine/demo/demo.h"
#include "zorva/scenes/scene.h"

// In the test program's generated unit: the folder of all the kept pictures, and the painter's
// library files, one a line.
extern const char zorva_test_demo_pictures[];
extern const char zorva_test_demo_painter[];

namespace zorva_test::demo_pictures {

// Pictures up to this many pixels are always kept (a thumbnail's take 2 MB). A larger one (a
// loupe's or an export's, 52 MB) is kept at its first painting while the folder stays within
// FIRST_BYTES, and beyond that once a second process paints it, while the folder stays within
// LARGE_BYTES: the first suites' pictures are mostly the export photos that later suites
// paint again, and the loupes most suites show (the first photo's and its neighbour's) still
// get the room left, not those of a suite that happened to run early.
inline constexpr std::size_t KEPT_PIXELS = std::size_t{1} << 20;
inline constexpr std::uintmax_t FIRST_BYTES = std::uintmax_t{256} << 20;
inline constexpr std::uintmax_t LARGE_BYTES = std::uintmax_t{384} << 20;

// What a file says of its picture before the pixels.
struct Header {
    char magic[8] = {'Z', 'D', 'E', 'M', 'O', 'P', 'X', '1'};
    std::uint32_t kind = 0, seed = 0, width = 0, height = 0;
    friend bool operator==(const Header&, const Header&) = default;
};

// The name of the painter's folder: the size and time of each of its library files (one a
// line); none when there are none or one cannot be read.
inline std::optional<std::string> painter_name(const std::string& libraries) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string name;
    std::istringstream lines(libraries);
    for (std::string library; std::getline(lines, library);) {
        const auto size = fs::file_size(library, ec);
        if (ec) return std::nullopt;
        const auto time = fs::last_write_time(library, ec);
        if (ec) return std::nullopt;
        name += (name.empty() ? "" : "-") + std::to_string(size) + "-" +
                std::to_string(static_cast<std::uint64_t>(time.time_since_epoch().count()));
    }
    if (name.empty()) return std::nullopt;
    return name;
}

// The painter's folder of pictures, made when missing; empty when one of its libraries cannot
// be found or the folder cannot be made (then everything is painted).
inline std::filesystem::path folder() {
    static const std::filesystem::path made = [] {
        namespace fs = std::filesystem;
        std::error_code ec;
        const std::optional<std::string> named = painter_name(zorva_test_demo_painter);
        if (!named) return fs::path();
        const std::string& build = *named;
        const fs::path all = zorva_test_demo_pictures;
        const fs::path own = all / build;
        if (!fs::exists(own, ec)) {
            for (const auto& old : fs::directory_iterator(all, ec))
                if (old.path().filename() != build) fs::remove_all(old.path(), ec);
            fs::create_directories(own, ec);
            if (ec) return fs::path();
        }
        return own;
    }();
    return made;
}

// Whether the scene is one of the demo library's (its painter, seed and native size).
inline bool in_library(const zorva::scenes::Scene& scene) {
    static const std::vector<zorva::scenes::Scene> library = zorva::scenes::demo_library();
    return std::ranges::any_of(library, [&](const zorva::scenes::Scene& s) {
        return s.kind == scene.kind && s.seed == scene.seed && s.width == scene.width && s.height == scene.height;
    });
}

inline Header header_of(const zorva::scenes::Scene& scene, zorva::scenes::Scene::Size size) {
    Header h;
    h.kind = static_cast<std::uint32_t>(scene.kind);
    h.seed = scene.seed;
    h.width = static_cast<std::uint32_t>(size.width);
    h.height = static_cast<std::uint32_t>(size.height);
    return h;
}

inline std::uintmax_t bytes_in(const std::filesystem::path& dir) {
    std::uintmax_t total = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        const auto size = e.file_size(ec);
        if (!ec) total += size;
    }
    return total;
}

// Whether another process painted the picture of `file` before, this one leaving its mark
// when none or one did (an empty file beside it).
inline bool painted_before(const std::filesystem::path& file) {
    const std::string mark = file.filename().string() + ".painted-";
    const std::string own = mark + std::to_string(::getpid());
    std::size_t others = 0;
    bool marked = false;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(file.parent_path(), ec)) {
        const std::string name = e.path().filename().string();
        if (name == own) marked = true;
        else if (name.starts_with(mark)) ++others;
    }
    if (!marked && others < 2) std::ofstream(file.parent_path() / own);
    return others > 0;
}

// The picture in `file` when it is all there and of this scene at this size.
inline std::optional<zorva::raster::RgbImage> read(const std::filesystem::path& file, const Header& want) {
    std::ifstream in(file, std::ios::binary);
    Header got;
    if (!in.read(reinterpret_cast<char*>(&got), sizeof got) || !(got == want)) return std::nullopt;
    auto picture = zorva::raster::RgbImage::zeroed(want.width, want.height);
    const auto bytes = static_cast<std::streamsize>(picture.pixels().size_bytes());
    if (!in.read(reinterpret_cast<char*>(picture.pixels().data()), bytes) || in.peek() != std::char_traits<char>::eof())
        return std::nullopt;
    return picture;
}

// Written beside its place and renamed into it; nothing is left when writing fails.
inline void write(const std::filesystem::path& file, const Header& header, const zorva::raster::RgbImage& picture) {
    const std::filesystem::path part = file.string() + "." + std::to_string(::getpid()) + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(&header), sizeof header);
        out.write(reinterpret_cast<const char*>(picture.pixels().data()),
                  static_cast<std::streamsize>(picture.pixels().size_bytes()));
        if (out.flush()) {
            out.close();
            std::error_code ec;
            std::filesystem::rename(part, file, ec);
            if (!ec) return;
        }
    }
    std::error_code ec;
    std::filesystem::remove(part, ec);
}

// The painter the demo scene cache calls: the kept picture, else a painting kept for the next
// (a stopped one is not).
inline std::optional<zorva::raster::RgbImage> paint(const zorva::scenes::Scene& scene, std::size_t max_side, bool serial,
                                                    const zorva::scenes::paint::Stop& stop) {
    const zorva::scenes::Scene::Size size = scene.fit(max_side);
    const std::filesystem::path dir = in_library(scene) ? folder() : std::filesystem::path();
    if (dir.empty()) return zorva::engine::demo::detail::paint_scene(scene, max_side, serial, stop);
    const Header header = header_of(scene, size);
    const std::filesystem::path file =
        dir / (std::to_string(header.kind) + "-" + std::to_string(header.seed) + "-" + std::to_string(header.width) +
               "x" + std::to_string(header.height) + ".rgbf");
    if (auto kept = read(file, header)) return std::move(*kept);
    auto painted = zorva::engine::demo::detail::paint_scene(scene, max_side, serial, stop);
    if (!painted) return painted;
    const auto with_it = [&] { return bytes_in(dir) + painted->pixels().size_bytes(); };
    if (painted->pixels().size() <= KEPT_PIXELS || with_it() <= FIRST_BYTES ||
        (painted_before(file) && with_it() <= LARGE_BYTES))
        write(file, header, *painted);
    return painted;
}

// From now on, for the whole process.
inline void keep() { zorva::engine::demo::detail::paint_with(paint); }

}  // namespace zorva_test::demo_pictures
