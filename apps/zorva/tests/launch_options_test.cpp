/*
 * Checks how command-line arguments and the control-port setting become either launch options with
 * warnings, or texts to print with an exit status. The CommandLine tests call the parser directly
 * through parse(), which takes the environment value as an argument. The Program test runs the
 * built binary to see the same texts and statuses come out of a real process.
 */
#include <cstdio>
#include <string>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "zorva/app/launch_options.h"

using namespace zorva::app;
using testing::HasSubstr;
using testing::Not;

namespace {

ParsedCommandLine parse(std::vector<std::string> args, std::optional<std::string_view> env = std::nullopt) {
    return parse_command_line(args, env);
}

}  // namespace

TEST(CommandLine, StopsForHelpVersionAndUnknownOptions) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    const std::string usage(usage_text());
    // Parsing ends at the first argument that decides the outcome, so "-h" before "--bogus" gives
    // status 0 and no error. A bare "--" counts as an unknown option, not as the end of the
    // options.
    const Case cases[] = {
        {{"--help"}, 0, usage, ""},
        {{"-h", "--bogus"}, 0, usage, ""},
        {{"--version"}, 0, "Kelvara Zorva 0.9.1\n", ""},
        {{"--port", "7980"}, 2, "", "zorva: unknown option `--port`\n\n" + usage + "\n"},
        {{"a.jpg", "--"}, 2, "", "zorva: unknown option `--`\n\n" + usage + "\n"},
    };
    for (const auto& c : cases) {
        auto parsed = parse(c.args);
        auto* stop = std::get_if<PrintAndExit>(&parsed.outcome);
        ASSERT_NE(stop, nullptr) << c.args[0];
        EXPECT_EQ(stop->status, c.status);
        EXPECT_EQ(stop->out, c.out);
        EXPECT_EQ(stop->err, c.err);
    }
    EXPECT_TRUE(usage.ends_with("zorva.2.log)\n"));
    // Only the graphics backend this build has.
    EXPECT_THAT(usage, HasSubstr("ZORVA_GPU_BACKEND=vulkan|auto|off"));
    for (const char* absent : {"dx12", "DX12", "metal", "Metal", "WGPU_"}) EXPECT_THAT(usage, Not(HasSubstr(absent))) << absent;
}

TEST(CommandLine, OptionsAndPaths) {
    // A repeated "--library" keeps the last value, "/b". "--no-demo" undoes the seeding but leaves
    // memory set by "--demo". "-x" and the empty string are kept as paths, in order.
    auto parsed = parse({"--demo", "-x", "", "--library", "/a", "--no-demo", "--library", "/b", "p.nef"});
    auto& o = std::get<LaunchOptions>(parsed.outcome);
    EXPECT_TRUE(o.memory);
    EXPECT_FALSE(o.seed_demo);
    EXPECT_EQ(o.library, "/b");
    EXPECT_EQ(o.paths, (std::vector<std::string>{"-x", "", "p.nef"}));

    // A final "--library" with no value clears the "/a" given before it.
    auto trailing = parse({"--library", "/a", "--library"});
    EXPECT_FALSE(std::get<LaunchOptions>(trailing.outcome).library);
}

TEST(CommandLine, ControlPort) {
    struct Case {
        std::optional<std::string_view> env;
        std::vector<std::string> args;
        std::optional<std::uint16_t> port;
        std::vector<std::string> warnings;
    };
    // Surrounding blanks and a leading plus are accepted, and 0 is a valid port. "--control"
    // overrides the environment even when its value is bad: "abc" gives no port instead of falling
    // back to 8000, and a missing value is handled as an empty one.
    const Case cases[] = {
        {std::nullopt, {}, std::nullopt, {}},
        {" 8000 ", {}, 8000, {}},
        {"+0", {}, 0, {}},
        {"65535", {}, 65535, {}},
        {"65536", {}, std::nullopt, {R"(ZORVA_CONTROL_PORT "65536" is not a port number; no control server)"}},
        {"+", {}, std::nullopt, {R"(ZORVA_CONTROL_PORT "+" is not a port number; no control server)"}},
        {"-1", {}, std::nullopt, {R"(ZORVA_CONTROL_PORT "-1" is not a port number; no control server)"}},
        {"80x", {}, std::nullopt, {R"(ZORVA_CONTROL_PORT "80x" is not a port number; no control server)"}},
        {"8000", {"--control", "9000"}, 9000, {}},
        {"8000", {"--control", "abc"}, std::nullopt, {R"(--control "abc" is not a port number; no control server)"}},
        {"8000", {"--control"}, std::nullopt, {R"(--control "" is not a port number; no control server)"}},
    };
    for (const auto& c : cases) {
        auto parsed = parse(c.args, c.env);
        EXPECT_EQ(std::get<LaunchOptions>(parsed.outcome).control_port, c.port);
        std::vector<std::string> warnings;
        for (const auto& w : parsed.warnings) warnings.push_back(w.message);
        EXPECT_EQ(warnings, c.warnings);
    }
}

TEST(Program, ExitStatusAndStreams) {
    const std::string program = ZORVA_BINARY;
    auto run = [&](const std::string& args, std::string& out) {
        // Standard error is discarded, so out holds standard output alone; the unknown option
        // below therefore yields an empty string.
        std::FILE* p = popen((program + " " + args + " 2>/dev/null").c_str(), "r");
        char buf[4096];
        out.clear();
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        // pclose waits for the process and returns an encoded wait status, from which the exit
        // code must be extracted.
        return WEXITSTATUS(pclose(p));
    };
    std::string out;
    EXPECT_EQ(run("--version", out), 0);
    EXPECT_EQ(out, "Kelvara Zorva 0.9.1\n");
    EXPECT_EQ(run("--help", out), 0);
    EXPECT_EQ(out, std::string(usage_text()));
    EXPECT_EQ(run("--port 7980", out), 2);
    EXPECT_EQ(out, "");
}
