// The agent's command line.
#include <gtest/gtest.h>

#include <filesystem>

#include "loupedeck_zorva/options.h"

extern const char dravik_program[];
extern const char zorva_program_dir[];

namespace {

namespace lz = loupedeck_zorva;

// Fills AgentOptions by position, so the order here has to stay source, port, export_env. Every
// row below spells out all three values, and a row that changes one option also shows the other
// two keeping their defaults.
lz::AgentOptions with(std::string source, std::uint16_t port, bool export_env) {
    return {std::move(source), port, export_env};
}

TEST(AgentOptions, ReadFromTheArguments) {
    struct Case {
        std::vector<std::string> args;
        lz::AgentOptions expected;
    };
    // An option without its value keeps the default, as the lone "--port" row gives 7980. Leading
    // zeros are no overflow, however many there are, and one leading plus is accepted. The value
    // is whatever word comes next, even one that looks like an option: "--source", "--port" gives
    // the source "--port" and leaves the port at 7980.
    const std::vector<Case> cases = {
        {{}, with("loupedeck", 7980, true)},
        {{"--port"}, with("loupedeck", 7980, true)},
        {{"--port", "7981"}, with("loupedeck", 7981, true)},
        {{"--port", "+8000"}, with("loupedeck", 8000, true)},
        {{"--port", "08000"}, with("loupedeck", 8000, true)},
        {{"--port", "1"}, with("loupedeck", 1, true)},
        {{"--port", "65535"}, with("loupedeck", 65535, true)},
        {{"--port", "0000000000000000000008000"}, with("loupedeck", 8000, true)},
        // Only the first --port counts.
        {{"--port", "9000", "--port", "nonsense"}, with("loupedeck", 9000, true)},
        {{"--source"}, with("loupedeck", 7980, true)},
        {{"--source", "Pad"}, with("Pad", 7980, true)},
        {{"--source", ""}, with("", 7980, true)},
        {{"--source", "--port"}, with("--port", 7980, true)},
        {{"--source", "a", "--source", "b"}, with("a", 7980, true)},
        // A value still counts as an option of its own.
        {{"--source", "--no-env"}, with("--no-env", 7980, false)},
        {{"--no-env"}, with("loupedeck", 7980, false)},
        // Unknown words and forms are ignored.
        {{"ports", "--verbose", "-p", "1", "--port=1", "--PORT", "2", "--no-env=0"}, with("loupedeck", 7980, true)},
        // Bytes, not necessarily UTF-8.
        {{"--source", "\xff\xfe"}, with("\xff\xfe", 7980, true)},
        {{"--no-env", "--source", "Loupedeck+", "--port", "7990"}, with("Loupedeck+", 7990, false)},
    };
    for (const auto& c : cases) {
        const auto read = lz::options(c.args);
        // ASSERT leaves the test at the first refused row, because the next line dereferences the
        // result.
        ASSERT_TRUE(read) << ::testing::PrintToString(c.args);
        EXPECT_EQ(*read, c.expected) << ::testing::PrintToString(c.args);
    }
}

TEST(AgentOptions, RefuseBadPorts) {
    for (const std::string value : {"0", "00", "65536", "99999999999999999999", "-1", "80x", "", "+", "++1", " 80",
                                    "80 ", "8o", "0x50", "+-1", "٣", "--source"}) {
        // The bad value sits between valid options, so neither a good source before it nor a flag
        // after it hides the error. With "--source" as the value, the port takes that word as its
        // text and refuses it.
        const std::vector<std::string> args = {"--source", "x", "--port", value, "--no-env"};
        // The message is the same for each bad value and does not quote it, so the value is
        // printed only by the test.
        EXPECT_EQ(lz::options(args), std::unexpected(std::string("--port phải là số từ 1 đến 65535"))) << value;
    }
}

TEST(AgentProgram, IsBuiltBesideTheApplication) {
    // zorva starts the `dravik` it finds next to itself.
    const std::filesystem::path agent = dravik_program;
    EXPECT_TRUE(std::filesystem::is_regular_file(agent)) << agent;
    EXPECT_EQ(agent.filename(), "dravik");
    EXPECT_EQ(agent.parent_path(), std::filesystem::path(zorva_program_dir));
}

}  // namespace
