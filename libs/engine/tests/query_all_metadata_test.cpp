// "photo.allMetadata": the EXIF rows and the XMP properties of a photo's file, its sidecar
// winning over the packet inside the file, measured against exiftool's copy of the packet;
// a demo photo, a file that cannot be read and a FIFO named like a photo.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "shared_tools.h"
#include "zorva/engine/files/hooks.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/meta/all_tags.h"
#include "zorva/meta/xmp.h"

namespace all_metadata {
namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
using nlohmann::json;
using zorva::engine::Session;

// The path hangs on the source directory, so the samples are found whatever directory the test
// binary runs from.
fs::path sample(const std::string& name) {
    return fs::path(zorva_test_source_dir) / "tests/data/exif-samples/jpg/xmp" / name;
}

// A session holding one photo of the file, active.
Session session_of(const fs::path& file) {
    Session s;
    auto p = samples::photo(1);
    p.source = zm::Source::file(file.string());
    p.file_name = file.filename().string();
    samples::add(s, p);
    // Commands run with an empty parameter object fall back to the active photo; without this line
    // they would answer "no photo".
    s.library.view.active = zm::PhotoId{1};
    return s;
}

// The "xmp" list a packet should give: its properties in name order, values joined.
json expected_xmp(const std::string& packet) {
    const auto parsed = zorva::meta::xmp::parse_xmp(packet);
    // A parse failure is recorded here without ending the helper, so the next check has to return
    // the empty list before `parsed` is dereferenced.
    EXPECT_TRUE(parsed) << "our parser refuses the packet";
    json out = json::array();
    if (!parsed) return out;
    for (const auto& [name, values] : parsed->props) {
        // Properties under the `bn:` prefix are left out, because the command is expected not to
        // list them: `bn:flag` and `bn:settings` in SIDECAR have no row in the wanted list.
        if (name.starts_with("bn:")) continue;
        std::string joined;
        // The separator goes before every value but the first, so harbour, boats and dusk become
        // "harbour; boats; dusk" and a single value stays as it is.
        for (std::size_t i = 0; i < values.size(); ++i) joined += (i ? "; " : "") + values[i];
        out.push_back({{"name", name}, {"value", joined}});
    }
    return out;
}

// Only the extraction is independent of the engine: exiftool cuts out the raw packet, and
// expected_xmp() then reads it with the engine's own parser. The checks are EXPECT ones because a
// fatal gtest assertion cannot be used in a function that returns a value.
std::string exiftool_packet(const fs::path& file) {
    zorva_test::require_tool("exiftool");
    const auto r = zorva_test::run("exiftool -b -XMP " + zorva_test::shell_quote(file), zorva_test::Stderr::dropped);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.output.empty()) << file << ": exiftool found no XMP";
    return r.output;
}

TEST(AllMetadata, ThePacketInsideEachJpegAsExiftoolExtractsIt) {
    for (const char* name : {"BlueSquare.jpg", "no_exif.jpg"}) {
        SCOPED_TRACE(name);
        Session s = session_of(sample(name));
        const auto answer = s.execute("photo.allMetadata", json::object());
        ASSERT_TRUE(answer) << answer.error().message();
        EXPECT_EQ((*answer)["xmp"], expected_xmp(exiftool_packet(sample(name))));
        // Two empty lists would pass the comparison above, so the list must also hold something.
        EXPECT_FALSE((*answer)["xmp"].empty());
        EXPECT_FALSE(answer->contains("note"));
        json rows = json::array();
        for (const auto& r : zorva::meta::tags::file_tag_rows(zorva_test::read_file(sample(name))))
            rows.push_back({{"group", r.group}, {"name", r.name}, {"tag", r.tag}, {"value", r.value}});
        // The rows must match in order as well as content, since both sides are JSON arrays.
        EXPECT_EQ((*answer)["exif"], rows);
    }
}

// It holds both ways of writing a property, attributes and child elements, plus a three-item bag
// that has to be joined and two `bn:` properties that have to be dropped.
constexpr const char* SIDECAR = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:bn="http://ns.kelvara-zorva.org/bn/1.0/"
    xmp:Rating="4" bn:flag="pick">
   <dc:subject><rdf:Bag><rdf:li>harbour</rdf:li><rdf:li>boats</rdf:li><rdf:li>dusk</rdf:li></rdf:Bag></dc:subject>
   <bn:settings>{}</bn:settings>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>)";

TEST(AllMetadata, ASidecarBesideTheFileWinsOverThePacketInside) {
    const zorva_test::TempDir dir;
    const fs::path photo = dir / "IMG_1.jpg";
    fs::copy_file(sample("BlueSquare.jpg"), photo);
    const json wanted = zorva::json::parse_text(R"([{"name":"dc:subject","value":"harbour; boats; dusk"},
                                        {"name":"xmp:Rating","value":"4"}])");
    // This checks the helper itself against a list written by hand, as the other tests take its
    // result as their expectation.
    EXPECT_EQ(expected_xmp(SIDECAR), wanted);
    // The sidecar may replace the extension, follow it, or be in upper case.
    for (const char* sidecar : {"IMG_1.xmp", "IMG_1.jpg.xmp", "IMG_1.XMP"}) {
        SCOPED_TRACE(sidecar);
        zorva_test::write_text(dir / sidecar, SIDECAR);
        Session s = session_of(photo);
        const auto answer = s.execute("photo.allMetadata", {{"id", 1}});
        ASSERT_TRUE(answer) << answer.error().message();
        EXPECT_EQ((*answer)["xmp"], wanted);
        // Each round must find only its own sidecar, and the embedded packet is wanted again after
        // the loop.
        fs::remove(dir / sidecar);
    }
    // Without one, the packet inside the file again; an unreadable packet lists nothing.
    Session s = session_of(photo);
    EXPECT_EQ((*s.execute("photo.allMetadata", json::object()))["xmp"], expected_xmp(exiftool_packet(photo)));
    // A sidecar that does not parse still hides the packet inside the JPEG: the XMP list is empty,
    // yet the command succeeds and the EXIF rows are still there.
    zorva_test::write_text(dir / "IMG_1.xmp", "<x:xmpmeta><unclosed");
    const auto broken = s.execute("photo.allMetadata", json::object());
    ASSERT_TRUE(broken) << broken.error().message();
    EXPECT_EQ((*broken)["xmp"], json::array());
    EXPECT_FALSE((*broken)["exif"].empty());
}

TEST(AllMetadata, DemoPhotosMissingFilesAndTheReadingHook) {
    Session s;
    auto demo = samples::photo(1);
    demo.source = zm::Source::demo(3);
    samples::add(s, demo);
    samples::add(s, samples::photo(2));  // "/p/2.jpg" does not exist
    // A demo photo is not an error: both lists are present but empty, and the note gives the
    // reason.
    EXPECT_EQ(*s.execute("photo.allMetadata", {{"id", 1}}),
              zorva::json::parse_text(R"({"exif":[],"note":"a generated demo photo has no file","xmp":[]})"));
    const auto missing = s.execute("photo.allMetadata", {{"id", 2}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(),
              "invalid parameters for `photo.allMetadata`: /p/2.jpg: No such file or directory");
    // The message gets the "invalid parameters" prefix, but the kind of the underlying file error
    // is kept.
    EXPECT_EQ(missing.error().kind(), zorva::base::ErrorKind::NotFound);
    EXPECT_EQ(s.execute("photo.allMetadata", {{"id", 7}}).error().message(),
              "invalid parameters for `photo.allMetadata`: no such photo 7");
    EXPECT_EQ(s.execute("photo.allMetadata", json::object()).error().message(),
              "invalid parameters for `photo.allMetadata`: no photo");

    // An installed hook is what reads the file.
    s.media.file_reader = std::make_shared<const zorva::engine::files::FileReader>(zorva::engine::files::FileReader{
        [](const std::string& path) -> std::expected<std::vector<std::uint8_t>, zorva::base::ErrorCause> {
            // This path does not exist on disk, as the refusal above showed, so an answer for
            // photo 2 can only come from the bytes returned here.
            if (path == "/p/2.jpg") return zorva_test::read_file(sample("BlueSquare.jpg"));
            return std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Io, "the hook says no"});
        }});
    const auto through_hook = s.execute("photo.allMetadata", {{"id", 2}});
    ASSERT_TRUE(through_hook) << through_hook.error().message();
    EXPECT_EQ((*through_hook)["xmp"], expected_xmp(exiftool_packet(sample("BlueSquare.jpg"))));
    auto other = samples::photo(3);
    samples::add(s, other);
    EXPECT_EQ(s.execute("photo.allMetadata", {{"id", 3}}).error().message(),
              "invalid parameters for `photo.allMetadata`: the hook says no");
}

// Opening a FIFO for reading normally blocks until a writer opens it, so the file type has to be
// found out without such an open.
TEST(AllMetadata, AFifoNamedLikeAPhotoIsRefusedWithoutWaiting) {
    const zorva_test::TempDir dir;
    const fs::path fifo = dir / "IMG_2.jpg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const bool hook : {false, true}) {
        SCOPED_TRACE(hook ? "through the file hooks" : "from disk");
        Session s = hook ? session_of(fifo).with_fs() : session_of(fifo);
        // The command runs on its own thread so the test can notice a stuck read. The lambda
        // borrows `s`, which is declared first and so outlives the future.
        auto answer = std::async(std::launch::async, [&] { return s.execute("photo.allMetadata", json::object()); });
        if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // A reader stuck in open() lets go once a writer comes and goes.
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            // With O_NONBLOCK, opening for writing fails at once when no reader is waiting, hence
            // the check before closing.
            if (fd >= 0) close(fd);
            ADD_FAILURE() << "reading the FIFO waited for a writer";
        }
        // get() waits for the thread to finish, so a stuck reader must have been released before
        // this point.
        const auto r = answer.get();
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message().find("not a regular file"), std::string::npos) << r.error().message();
    }
}

}  // namespace
}  // namespace all_metadata
