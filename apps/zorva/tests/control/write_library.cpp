// Writes a library folder holding one photo record per file named on the command line,
// through the engine's own library opening and commits: `zorva_test_library DIR FILE...`.
// A record has its file's displayed size when the file can be probed, else 640 × 480.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "zorva/catalog/ops/op.h"
#include "zorva/engine/files/probe.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace {

// The file's bytes in one read (a stream iterator's byte at a time took most of a thousand
// photos' writing).
std::vector<std::uint8_t> file_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (!in || error) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

std::pair<std::uint32_t, std::uint32_t> displayed_size(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> bytes = file_bytes(file);
    const auto probe = zorva::engine::files::probe_bytes(file.string(), bytes);
    if (!probe || probe->width == 0 || probe->height == 0) return {640, 480};
    return {probe->width, probe->height};
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zorva;
    if (argc < 2) {
        std::fprintf(stderr, "usage: zorva_test_library DIR [FILE...]\n");
        return 2;
    }
    engine::Session session;
    if (auto opened = zorva::engine::LibraryFiles{session}.open_library(argv[1], false); !opened) {
        std::fprintf(stderr, "%s\n", opened.error().message().c_str());
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path file = std::filesystem::absolute(argv[i]);
        const auto [width, height] = displayed_size(file);
        auto photo = catalog::model::Photo::create(catalog::model::PhotoId{static_cast<std::uint64_t>(i - 1)},
                                                   catalog::model::Source::file(file.string()),
                                                   file.filename().string(), "jpeg", width, height, "2026-01-02T03:04:05");
        // Known as an import would know it: emptying Recently Deleted deletes only a file of its size.
        std::error_code size_error;
        if (const auto size = std::filesystem::file_size(file, size_error); !size_error) photo.file_size = size;
        if (auto done = session.commit("Add Photo", catalog::Op{catalog::ops::AddPhoto{photo}}); !done) {
            std::fprintf(stderr, "%s\n", done.error().message().c_str());
            return 1;
        }
    }
    if (auto closed = zorva::engine::LibraryFiles{session}.close_library(); !closed) {
        std::fprintf(stderr, "%s\n", closed.error().message().c_str());
        return 1;
    }
    return 0;
}
