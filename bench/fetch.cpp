// Downloads over loopback HTTPS beside curl, and the file digest beside sha256sum. One run each:
//   bench_fetch --benchmark_counters_tabular=true
// The server is the tests' scripted one (tests/support/https_server.py) serving a 256 MiB file
// with certificates the openssl program makes; both clients fetch the same file from it into
// the scratch folder, ours through download_url (which also checks the size and SHA-256, reading
// the file back) and through the bare client (no file, no digest). Needs /usr/bin/python3,
// openssl, curl and sha256sum (scripts/install-deps).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "zorva/fetch/download.h"
#include "zorva/fetch/http/client.h"

// Times the project's HTTPS client and digest code against command-line tools on identical input.
// A single Server object, built on first use and shared by the benchmarks, owns the child process,
// its certificates, the scratch folder and the expected digest. Each benchmark fetches it before
// its loop, so starting the child and writing the big files stay out of the measured time. Inside
// the loop each pass is timed by hand around the transfer or hash alone, and cleanup falls outside
// the clock. Failures either abort the program or mark that benchmark as skipped, so a broken run
// never yields a plausible figure.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t DOWNLOAD_BYTES = 256ull << 20;
constexpr std::uint64_t DIGEST_BYTES = 1ull << 30;

// Writes whole MiB blocks only: bytes is shifted right by 20, so 256 MiB gives 256 blocks and a
// remainder below 1 MiB would be dropped.
void write_pattern(const fs::path& path, std::uint64_t bytes) {
    std::string block(1 << 20, '\0');
    std::ofstream out(path, std::ios::binary);
    for (std::uint64_t mib = 0; mib < bytes >> 20; ++mib) {
        // The i / 509 term shifts the pattern by one every 509 bytes, which stops it repeating
        // every 256, and mib * 17 makes neighbouring blocks differ. Byte 0 is 0 in block 0 and 17
        // in block 1; block 256 equals block 0 again, since 256 * 17 is a multiple of 256.
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131 + mib * 17 + i / 509) & 0xFF);
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

// The time includes starting the shell and the program, not just its work. A non-zero exit aborts,
// because a command that failed early would otherwise look fast. Callers put paths in single
// quotes, so a path must not contain one.
double run_seconds(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::abort();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The test server with its certificates and one TLS listener serving the scratch folder's files.
class Server {
public:
    static Server& get() {
        static Server server;
        return server;
    }
    const bench::ScratchDir& dir() const { return dir_; }
    std::string url(const std::string& name) const { return "https://localhost:" + std::to_string(port_) + "/" + name; }
    fs::path ca() const { return dir_ / "certs" / "ca.pem"; }
    const std::string& digest() const { return digest_; }

private:
    Server() : dir_("bench-fetch") {
        fs::create_directories(dir_ / "certs");
        fs::create_directories(dir_ / "served");
        int in[2], out[2];
        // Close-on-exec keeps the raw pipe ends out of the child; the dup2 actions below give it
        // plain copies as descriptors 0 and 1. If the child inherited in[1], it would hold its own
        // input open and never see the end of it.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string script = fs::path(ZORVA_SOURCE_DIR) / "tests/support/https_server.py";
        std::string python = "/usr/bin/python3";
        char* argv[] = {python.data(), const_cast<char*>(script.c_str()), nullptr};
        if (posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv, environ) != 0) std::abort();
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        // The parent's copies of the child's ends are closed by now. With out[1] still open here,
        // a child that died would leave fgets waiting instead of returning end of file.
        to_ = ::fdopen(in[1], "w");
        from_ = ::fdopen(out[0], "r");
        command("{\"op\":\"certs\",\"dir\":\"" + (dir_ / "certs").string() + "\"}");
        // The port starts at the sixth character of the reply; stoi stops at the newline that
        // follows the digits.
        port_ = std::stoi(command("{\"op\":\"listen\",\"cert\":\"localhost\"}").substr(5));
        command("{\"op\":\"files\",\"root\":\"" + (dir_ / "served").string() + "\"}");
        write_pattern(dir_ / "served" / "model.bin", DOWNLOAD_BYTES);
        // Computed once from the finished file, so it must follow write_pattern; download_ours
        // passes it on as the expected digest.
        digest_ = zorva::fetch::sha256_file(dir_ / "served" / "model.bin").value();
    }
    // Closing to_ gives the child the end of its input, and waitpid then blocks until it exits.
    // The order matters: waiting first would leave both processes waiting for each other.
    ~Server() {
        std::fclose(to_);
        std::fclose(from_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    // One request line, one reply line, strictly in turn. The flush is essential: without it the
    // request could sit in the buffer while fgets waits for an answer. End of file or a reply
    // starting with "error" aborts, and a reply must fit in 255 characters including its newline.
    std::string command(const std::string& json) {
        std::fputs((json + "\n").c_str(), to_);
        std::fflush(to_);
        char line[256] = {};
        if (!std::fgets(line, sizeof line, from_) || std::string(line).starts_with("error")) std::abort();
        return line;
    }

    // Declared first, so it is destroyed last, after the destructor body has waited for the child
    // that serves files from it.
    bench::ScratchDir dir_;
    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
    int port_ = 0;
    std::string digest_;
};

void download_ours(benchmark::State& state) {
    Server& server = Server::get();
    const fs::path folder = server.dir() / "ours";
    zorva::fetch::Options options;
    // The certificates are made for this run, so the client is handed their CA explicitly, as curl
    // is with --cacert.
    options.trust_pem = [&] {
        std::ifstream in(server.ca());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    const zorva::fetch::FileSpec file{"model.bin", DOWNLOAD_BYTES, DOWNLOAD_BYTES, server.digest()};
    std::atomic<bool> cancel{false};
    for (auto _ : state) {
        // Cleared before the clock starts, so no file from the previous pass remains and the
        // removal is not measured.
        fs::remove_all(folder);
        const auto start = Clock::now();
        const auto done = zorva::fetch::download_url(file, server.url("model.bin"), folder, options, cancel, {});
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!done) {
            state.SkipWithError(done.error().message().c_str());
            return;
        }
    }
    fs::remove_all(folder);
    state.SetBytesProcessed(static_cast<std::int64_t>(DOWNLOAD_BYTES * state.iterations()));
}

void transfer_ours(benchmark::State& state) {
    Server& server = Server::get();
    zorva::fetch::http::RequestControl control;
    std::atomic<bool> cancel{false};
    control.cancel = &cancel;
    std::ifstream in(server.ca());
    control.trust_pem.assign(std::istreambuf_iterator<char>(in), {});
    std::vector<std::uint8_t> buffer(256 * 1024);
    for (auto _ : state) {
        const auto start = Clock::now();
        // The clock is already running, so connecting and the TLS handshake count, as they do for
        // curl.
        auto response = zorva::fetch::http::get(*zorva::fetch::http::Url::parse(server.url("model.bin")), {}, control);
        std::uint64_t total = 0;
        while (response) {
            const auto got = response->read(buffer, control);
            // An error and the end of the body both leave the loop. The total tells them apart
            // afterwards, and it also catches a failed request, which never enters the loop and
            // leaves 0.
            if (!got || *got == 0) break;
            total += *got;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (total != DOWNLOAD_BYTES) {
            state.SkipWithError("short transfer");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(DOWNLOAD_BYTES * state.iterations()));
}

void download_curl(benchmark::State& state) {
    Server& server = Server::get();
    const fs::path out = server.dir() / "curl.bin";
    for (auto _ : state) {
        // With --fail an HTTP error gives a non-zero exit, which aborts in run_seconds; otherwise
        // curl would save the error page and report a very quick download.
        state.SetIterationTime(run_seconds("curl -s --fail --cacert '" + server.ca().string() + "' -o '" + out.string() +
                                           "' '" + server.url("model.bin") + "'"));
        fs::remove(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(DOWNLOAD_BYTES * state.iterations()));
}

// The 1 GiB file, written once and read from the page cache by both.
const fs::path& digest_input() {
    // The folder belongs to the Server, so running only the digest benchmarks still starts the
    // child and writes its 256 MiB file.
    static const fs::path path = [] {
        const fs::path p = Server::get().dir() / "digest.bin";
        write_pattern(p, DIGEST_BYTES);
        return p;
    }();
    return path;
}

void sha256_ours(benchmark::State& state) {
    const fs::path& input = digest_input();
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto digest = zorva::fetch::sha256_file(input);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!digest) state.SkipWithError(digest.error().message().c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(DIGEST_BYTES * state.iterations()));
}

void sha256_sha256sum(benchmark::State& state) {
    const fs::path& input = digest_input();
    for (auto _ : state) state.SetIterationTime(run_seconds("sha256sum '" + input.string() + "' > /dev/null"));
    state.SetBytesProcessed(static_cast<std::int64_t>(DIGEST_BYTES * state.iterations()));
}

}  // namespace

// A first fetch warms the server's page cache and its process for both clients.
BENCHMARK(transfer_ours)->Name("warm_up")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
// Manual time is needed here because curl works in another process, whose processor time would not
// be counted as this one's.
BENCHMARK(download_curl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(download_ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(transfer_ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(sha256_sha256sum)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(sha256_ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_MAIN();
