// A photo whose file cannot be loaded fails every command that needs its pixels with the
// kind the loading found: a missing, an unsupported, an oversized and a damaged file stay
// told apart up to the command's answer, whatever words the command puts around them.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "develop_pictures.h"
#include "shared_tools.h"
#include "zorva/base/error.h"
#include "zorva/engine/export/options.h"
#include "zorva/engine/export/prepare.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/photo_sources.h"

namespace {

namespace fs = std::filesystem;
namespace ex = zorva::engine::export_;
namespace zm = zorva::catalog::model;
using nlohmann::json;
using zorva::base::ErrorKind;
using zorva::base::kind_name;

struct KindFileCase {
    const char* name;
    ErrorKind kind;
    const char* says;  // part of the message
};

// Each file as photo 1 of its own session with the real loaders.
const KindFileCase KIND_FILES[] = {
    {"missing.jpg", ErrorKind::NotFound, "No such file or directory"},
    {"notes.jpg", ErrorKind::Unsupported, "unrecognised image format"},
    {"huge.jpg", ErrorKind::TooLarge, "the file is too large"},
    {"broken.jpg", ErrorKind::Malformed, "marker segment at byte 2 has a length below 2"},
};

// Writes the case's file into `dir`: none, text, a JPEG's head made 4 GiB long (sparse), a
// JPEG whose first marker is cut.
std::string make_kind_file(const zorva_test::TempDir& dir, const KindFileCase& c) {
    const auto path = (dir / c.name).string();
    const std::string name = c.name;
    if (name == "notes.jpg") {
        const std::string text = "shopping: bread, milk, a new lens cap\n";
        zorva_test::write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
    } else if (name == "huge.jpg") {
        zorva_test::write_file(
            path, zorva_test::read_file(fs::path(ZORVA_SOURCE_DIR) / "tests/data/exif-samples/jpg/exif-org/nikon-e950.jpg"));
        EXPECT_EQ(::truncate(path.c_str(), std::int64_t{4} << 30), 0);
    } else if (name == "broken.jpg") {
        zorva_test::write_file(path, std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0x00, 0x00, 0x00, 0x11, 0x22});
    }
    return path;
}

TEST(SourceErrorKinds, EachFileFailureReachesTheCommandsAnswerWithItsKind) {
    const zorva_test::TempDir dir;
    std::set<ErrorKind> seen;
    for (const auto& c : KIND_FILES) {
        SCOPED_TRACE(c.name);
        auto s = develop_pictures::session_with(make_kind_file(dir, c), 800, 600);
        const zm::PhotoId photo{1};

        const auto source = zorva::engine::PhotoSources{s}.source_now(photo, zorva::engine::Level::Preview);
        ASSERT_FALSE(source);
        EXPECT_EQ(kind_name(source.error().kind), kind_name(c.kind)) << source.error();
        EXPECT_NE(source.error().message.find(c.says), std::string::npos) << source.error();

        // A command measuring the pixels, one placing them and a render by size.
        for (const auto& [id, params] : {std::pair<const char*, json>{"develop.auto", json::object()},
                                         {"develop.wb", {{"mode", "auto"}}},
                                         {"geometry.upright", {{"mode", "full"}}}}) {
            SCOPED_TRACE(id);
            const auto r = s.execute(id, params);
            ASSERT_FALSE(r);
            EXPECT_EQ(kind_name(r.error().kind()), kind_name(c.kind)) << r.error().message();
            EXPECT_NE(r.error().message().find(c.says), std::string::npos) << r.error().message();
        }
        const auto rendered = zorva::engine::PhotoSources{s}.render_now(photo, 300, 200);
        ASSERT_FALSE(rendered);
        EXPECT_EQ(kind_name(rendered.error().kind), kind_name(c.kind)) << rendered.error();

        // An export renders it, and writes nothing.
        const auto out = dir / "out";
        const auto exported =
            ex::export_batch(s, std::vector{photo}, ex::ExportOptions::from_json(json{{"format", "jpeg"}}),
                             ex::Destination{out.string(), std::nullopt}, ex::file_writer(), ex::path_exists);
        ASSERT_FALSE(exported);
        EXPECT_EQ(kind_name(exported.error().kind), kind_name(c.kind)) << exported.error();
        EXPECT_NE(exported.error().message.find(c.says), std::string::npos) << exported.error();
        EXPECT_FALSE(fs::exists(out));
        EXPECT_TRUE(s.library.stacks.undo.empty());
        seen.insert(c.kind);
    }
    EXPECT_EQ(seen.size(), std::size(KIND_FILES)) << "the four failures are of four kinds";
}

}  // namespace
