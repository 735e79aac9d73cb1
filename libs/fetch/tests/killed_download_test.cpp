// A download killed at random moments leaves the final name absent or holding the whole,
// verified file, and the next run resumes from what the killed one kept.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "https_server.h"
#include "rerun_child.h"
#include "shared_tools.h"
#include "zorva/fetch/download.h"

namespace zorva::fetch {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t FILE_BYTES = 64ull << 20;
constexpr int KILLS = 8;
constexpr int PROGRESS_FD = 3;  // where the child writes the bytes it has on disk, a line each

// In the child only: downloads the file the variables name and ends with 0 on success.
void as_child() {
    const char* folder = std::getenv("ZORVA_FETCH_KILLED_FOLDER");
    if (!folder) return;
    FileSpec file{"model.bin", FILE_BYTES, FILE_BYTES, std::getenv("ZORVA_FETCH_KILLED_SHA256")};
    Options options;
    options.trust_pem = zorva_test::read_text(std::getenv("ZORVA_FETCH_KILLED_CA"));
    options.attempts = 1;
    std::atomic<bool> cancel{false};
    const auto done = download_url(file, std::getenv("ZORVA_FETCH_KILLED_URL"), folder, options, cancel,
                                   [](const Progress& p) {
                                       const std::string line = std::to_string(p.done) + "\n";
                                       if (::write(PROGRESS_FD, line.data(), line.size()) < 0) _exit(5);
                                   });
    _exit(done ? 0 : 4);
}

// Bytes whose every MiB differs, so a join at the wrong place changes the digest.
void write_model(const fs::path& path) {
    std::string block(1 << 20, '\0');
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    for (std::uint64_t mib = 0; mib < FILE_BYTES >> 20; ++mib) {
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 31 + mib * 7 + i / 4093) & 0xFF);
        std::fwrite(block.data(), 1, block.size(), f);
    }
    std::fclose(f);
}

std::uint64_t size_or_zero(const fs::path& p) {
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

TEST(KilledDownload, LeavesTheFinalNameAbsentOrWholeAndResumes) {
    as_child();
    zorva_test::TempDir dir;
    const fs::path served = dir / "served", folder = dir / "models";
    fs::create_directories(served);
    write_model(served / "model.bin");
    const std::string digest = sha256_file(served / "model.bin").value();

    zorva_test::TestServer server;
    ASSERT_TRUE(server.running());
    const std::uint16_t port = server.listen("localhost");
    server.files(served);
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    const zorva_test::ChildEnvironment env = {
        {"ZORVA_FETCH_KILLED_FOLDER", folder.string()},
        {"ZORVA_FETCH_KILLED_SHA256", digest},
        {"ZORVA_FETCH_KILLED_CA", (server.certs() / "ca.pem").string()},
        {"ZORVA_FETCH_KILLED_URL", "https://localhost:" + std::to_string(port) + "/model.bin"},
    };

    std::mt19937_64 rng(20270101);
    std::size_t requests = 0;
    for (int round = 0; round <= KILLS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::uint64_t kept = size_or_zero(folder / "model.bin.part");
        // Past the bytes kept, or at the very end, where the file is flushed, checked and renamed.
        const std::uint64_t target = rng() % 4 == 0 ? FILE_BYTES : kept + rng() % (FILE_BYTES - kept + 1);
        const auto child = zorva_test::start_test_in_child(name, env, PROGRESS_FD);
        ASSERT_GE(child.pid, 0);
        FILE* progress = ::fdopen(child.out, "r");
        char line[32];
        std::uint64_t reached = 0;
        while (round < KILLS && reached < target && std::fgets(line, sizeof line, progress))
            reached = std::stoull(line);
        if (round < KILLS) ::kill(child.pid, SIGKILL);
        while (std::fgets(line, sizeof line, progress)) {
        }
        std::fclose(progress);
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
        if (round == KILLS) ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        // The final name holds nothing or the whole verified file; the partial bytes never exceed it.
        const bool complete = fs::exists(folder / "model.bin");
        if (complete) {
            EXPECT_EQ(fs::file_size(folder / "model.bin"), FILE_BYTES);
            EXPECT_EQ(sha256_file(folder / "model.bin").value(), digest);
        }
        EXPECT_LE(size_or_zero(folder / "model.bin.part"), FILE_BYTES);

        // A run that asked the server resumed from what the run before kept.
        const auto log = server.log();
        if (log.heads.size() > requests) {
            const std::string& head = log.heads[requests];
            if (kept > 0) EXPECT_NE(head.find("\r\nRange: bytes=" + std::to_string(kept) + "-\r\n"), std::string::npos) << head;
            else EXPECT_EQ(head.find("Range:"), std::string::npos) << head;
        }
        requests = log.heads.size();
        if (complete && round < KILLS) fs::remove(folder / "model.bin");  // killed too late: start again
    }
    ASSERT_TRUE(fs::exists(folder / "model.bin"));
    EXPECT_EQ(sha256_file(folder / "model.bin").value(), digest);
    EXPECT_FALSE(fs::exists(folder / "model.bin.part"));
}

}  // namespace
}  // namespace zorva::fetch
