/*
 * Checks who may change an XMP packet that a partial move left listed in pending_sidecars. The
 * fixture records the packet's version, then each case overwrites the file. A write announced
 * through note_sidecar_write is expected, so validation passes. Without the note, validation and
 * repair both fail with the same message, and the file and its pending entry stay as they were.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "shared_tools.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/file_moves.h"

namespace {

using zorva::engine::SidecarRepairs;

namespace rn = zorva::engine::rename;
using zorva::engine::Session;

std::string retained_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// A partial move left a retained packet at `kept`; the library or another program writes it.
struct Retained {
    // Declared first, so the folder exists before kept is built from it.
    zorva_test::TempDir temp;
    Session s;
    std::string kept = (temp / "a.xmp").string();

    Retained() {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before packet_version looks at it.
        std::ofstream(kept, std::ios::binary) << "<x:xmpmeta/>";
        rn::RealFs disk;
        auto version = disk.packet_version(kept);
        s.pending_sidecars = {{(temp / "gone.xmp").string(), (temp / "b.xmp").string(), {{*version, kept}}}};
    }
};

TEST(SidecarPackets, TheLibrarysOwnWriteIsExpectedAForeignOneIsNot) {
    const std::string changed = "retained XMP {} changed since the partial move; packet ownership must be resolved before "
                                "retrying";
    struct Case {
        const char* name;
        bool by_library;
    };
    for (const Case c : {Case{"WrittenByTheLibrary", true}, Case{"WrittenByAnotherProgram", false}}) {
        Retained r;
        const std::string bytes = "<x:xmpmeta rating=\"3\"/>";
        std::ofstream(r.kept, std::ios::binary | std::ios::trunc) << bytes;
        if (c.by_library) SidecarRepairs{r.s}.note_sidecar_write(r.kept, bytes);
        const std::string paths[] = {r.kept};
        auto checked = SidecarRepairs{r.s}.validate_sidecar_packets_for_paths(paths);
        rn::RealFs disk;
        auto repaired = SidecarRepairs{r.s}.repair_sidecars_with(disk);
        // For the library's own write only the validation is judged, not what the repair returned.
        if (c.by_library) {
            EXPECT_TRUE(checked) << c.name;
            continue;
        }
        std::string want = changed;
        want.replace(want.find("{}"), 2, r.kept);
        ASSERT_FALSE(checked) << c.name;
        EXPECT_EQ(checked.error().message(), want) << c.name;
        ASSERT_FALSE(repaired) << c.name;
        EXPECT_EQ(repaired.error().message(), want) << c.name;
        EXPECT_EQ(retained_bytes(r.kept), bytes) << c.name << ": nothing moved";
        EXPECT_EQ(r.s.pending_sidecars.size(), 1u) << c.name;
    }
}

}  // namespace
