// The caller's side: helpers started from the program image with only their own descriptors,
// kept warm between files, replaced when they die. A helper serves one caller at a time; more
// start while more callers decode at once.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "libraw_facts.h"
#include "rawd_shm.h"
#include "rawd_wire.h"
#include "zorva/base/parallel.h"
#include "zorva/raw/rawd.h"

// A request runs through exchange, which takes an idle helper or spawns one, copies the file into
// its input memory, sends the request and passes the helper on to await. A helper that gave a
// usable answer goes back through release; one that timed out, answered wrongly or died is reaped
// and its pid cleared. The mutex guards only the idle list: a helper in use belongs to a single
// unique_ptr, so decodes run side by side without the lock. Samples are copied out of the shared
// memory before release, because the next request may overwrite them.
extern char** environ;

namespace zorva::raw::rawd {

// One decoder process and its channels. Named outside the file-local namespace because the
// pool's idle list holds it.
struct Helper {
    // Set back to -1 once the process is reaped, so that kill_and_reap and end cannot signal a
    // number the system has since given to another process.
    pid_t pid = -1;
    Fd socket, in, out;
    // The mappings stay with the helper between requests, so a later file that fits needs no new
    // mmap.
    Mapping in_map, out_map;
};

namespace {

using Clock = std::chrono::steady_clock;

// A helper kept warm holds at most this much shared memory; one that grew past it ends.
constexpr std::size_t KEEP_MEMORY = std::size_t{512} << 20;

// A memory file that can grow but never shrink under a mapping of it.
Fd memory_file(const char* name) {
    Fd fd{::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING)};
    // The shrink seal matters to the reader: if the other side could shorten the file, touching a
    // page past its new end would raise SIGBUS here. F_SEAL_SEAL then bars further seals, such as
    // one against growing, which grow depends on.
    if (fd && ::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL) != 0) return Fd{};
    return fd;
}

// A copy of the descriptor above the three the helper receives, so that placing them cannot
// overwrite one another.
Fd high(Fd fd) {
    if (!fd) return fd;
    // Takes the lowest free number from 10 up, and the original closes with the parameter. An
    // input file that happened to be descriptor 3 would otherwise be replaced when the socket is
    // placed on 3, before its own turn came.
    return Fd{::fcntl(fd.get(), F_DUPFD_CLOEXEC, 10)};
}

std::string signal_name(int sig) {
    switch (sig) {
        case SIGSEGV: return "segmentation fault";
        case SIGBUS: return "bus error";
        case SIGFPE: return "arithmetic exception";
        case SIGILL: return "illegal instruction";
        case SIGABRT: return "abort";
        case SIGSYS: return "forbidden system call";
        case SIGTRAP: return "trap";
        default: return fmt::format("signal {}", sig);
    }
}

// Waits for a helper that is ending; one that does not end soon is killed.
std::optional<int> reap(pid_t pid) {
    int status = 0;
    for (int i = 0; i < 400; ++i) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        // There is no such child to wait for, as when the program ignores SIGCHLD; the status is
        // lost and fate gives its general message.
        if (r < 0 && errno != EINTR) return std::nullopt;
        // 20 waits of 1 ms catch a quick exit, then 380 of 5 ms follow: about 1.9 s in all before
        // the kill.
        std::this_thread::sleep_for(std::chrono::milliseconds(i < 20 ? 1 : 5));
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return std::nullopt;
    return status;
}

void kill_and_reap(Helper& h) {
    if (h.pid <= 0) return;
    ::kill(h.pid, SIGKILL);
    int status = 0;
    while (::waitpid(h.pid, &status, 0) < 0 && errno == EINTR) {
    }
    h.pid = -1;
}

// A healthy helper ends when its socket closes.
void end(Helper& h) {
    if (h.pid <= 0) return;
    // Closing comes before waiting: the helper's recv then returns 0 and it leaves its loop. With
    // the socket still open, reap would wait its full time and kill it.
    h.socket = Fd{};
    reap(h.pid);
    h.pid = -1;
}

// What became of a helper that died while it held the caller's file.
RawError fate(std::optional<int> status, const Limits& limits) {
    if (status && WIFSIGNALED(*status)) {
        const int sig = WTERMSIG(*status);
        // The helper turns cpu_seconds into its soft processor limit, and passing that raises
        // SIGXCPU. The signal ends it because spawn puts all signals back to their default action.
        if (sig == SIGXCPU)
            return RawError::limit(
                fmt::format("the raw decoder used more than {} s of processor time on this file", limits.cpu_seconds));
        if (sig == SIGKILL) return RawError::limit("the raw decoder was stopped (out of memory)");
        return RawError::corrupt(fmt::format("the raw decoder stopped on this file ({})", signal_name(sig)));
    }
    if (status && WIFEXITED(*status))
        return RawError::corrupt(fmt::format("the raw decoder stopped on this file (exit status {})", WEXITSTATUS(*status)));
    return RawError::corrupt("the raw decoder stopped on this file");
}

RawError answer_error(const wire::Answer& a) {
    const auto kind = static_cast<RawError::Kind>(a.error_kind);
    // The text may fill all 512 bytes without a terminating null, so the length is bounded by the
    // array.
    std::string detail(a.detail, strnlen(a.detail, sizeof a.detail));
    switch (kind) {
        case RawError::Kind::NotRaw: return RawError::not_raw();
        case RawError::Kind::Unsupported: return RawError::unsupported(std::move(detail));
        case RawError::Kind::Limit: return RawError::limit(std::move(detail));
        case RawError::Kind::Internal: return RawError::internal(std::move(detail));
        // An error number outside the known kinds also ends up here, as a corrupt file.
        default: return RawError::corrupt(std::move(detail));
    }
}

struct Reply {
    libraw::Facts facts;
    // Stays empty for metadata-only and test requests.
    std::vector<std::uint16_t> samples;
};

}  // namespace

struct Pool::Impl {
    // Filled in by the Pool constructor and only read after that, so spawn and await use it
    // without the lock.
    PoolOptions options;
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<Helper>> idle;

    ~Impl() {
        // Only idle helpers are ended here. One that is out on a request is not in the list, so no
        // call may still be running when the pool goes.
        for (auto& h : idle) end(*h);
    }

    std::expected<std::unique_ptr<Helper>, RawError> spawn() const {
        if (options.program.empty())
            return std::unexpected(
                RawError::unsupported("the raw decoder (program zorva-rawd) was not found beside this program"));
        int pair[2];
        // SOCK_SEQPACKET keeps message boundaries, so one recv takes one whole request or answer.
        // Close-on-exec keeps this end out of other programs started meanwhile; a copy held there
        // would hide the closing that tells the helper to end.
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            return std::unexpected(RawError::limit("the raw decoder could not be started (no socket)"));
        auto h = std::make_unique<Helper>();
        h->socket = Fd{pair[0]};
        Fd theirs = high(Fd{pair[1]});
        h->in = memory_file("zorva-rawd-in");
        h->out = memory_file("zorva-rawd-out");
        // Duplicates, not moves: this side keeps its own descriptors to grow and map the files,
        // while these close when spawn returns.
        Fd in{h->in ? ::fcntl(h->in.get(), F_DUPFD_CLOEXEC, 10) : -1};
        Fd out{h->out ? ::fcntl(h->out.get(), F_DUPFD_CLOEXEC, 10) : -1};
        if (!theirs || !in || !out)
            return std::unexpected(RawError::limit("the raw decoder could not be started (no shared memory)"));

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attr;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attr);
        // Standard input and output lead nowhere; standard error stays the program's.
        ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_adddup2(&actions, theirs.get(), wire::SOCKET_FD);
        ::posix_spawn_file_actions_adddup2(&actions, in.get(), wire::INPUT_FD);
        ::posix_spawn_file_actions_adddup2(&actions, out.get(), wire::OUTPUT_FD);
        // Nothing else of ours crosses, whatever was opened without close-on-exec.
        ::posix_spawn_file_actions_addclosefrom_np(&actions, wire::OUTPUT_FD + 1);
        // A child inherits the calling thread's blocked signals and the program's ignored ones.
        // Clearing both lets signals such as SIGXCPU end the helper whatever the caller has set.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        ::posix_spawnattr_setsigmask(&attr, &none);
        ::posix_spawnattr_setsigdefault(&attr, &all);
        ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        // argv holds pointers into these strings, so they must live until posix_spawn returns.
        std::string program = options.program.string();
        std::string serve = "--serve", tests = "--test-requests";
        std::vector<char*> argv{program.data(), serve.data()};
        if (options.test_requests) argv.push_back(tests.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        // The error comes back as the return value, not in errno, hence strerror(rc) below.
        const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attr);
        if (rc != 0)
            return std::unexpected(RawError::unsupported(
                fmt::format("the raw decoder {} could not be started: {}", program, std::strerror(rc))));
        h->pid = pid;
        // On return this program's copy of the helper's socket end closes. The helper then holds
        // the only one, so its death shows in await as a recv of 0 bytes.
        return h;
    }

    std::expected<std::unique_ptr<Helper>, RawError> acquire() {
        {
            std::lock_guard lock(mutex);
            while (!idle.empty()) {
                auto h = std::move(idle.back());
                idle.pop_back();
                int status = 0;
                // 0 means it is still running. A death just after this check shows up as a failed
                // send in exchange, which tries once more.
                if (::waitpid(h->pid, &status, WNOHANG) == 0) return h;
                h->pid = -1;  // ended while it waited: reaped just now
            }
        }
        return spawn();
    }

    void release(std::unique_ptr<Helper> h) {
        // Counts what this side has mapped: 300 MiB of input and 300 MiB of output make 600, over
        // the 512 allowed, so that helper ends.
        if (h->in_map.size() + h->out_map.size() <= KEEP_MEMORY) {
            std::lock_guard lock(mutex);
            if (idle.size() < options.keep_warm) {
                idle.push_back(std::move(h));
                return;
            }
        }
        // Outside the lock, since waiting for the process can take up to about two seconds and
        // would hold up the other callers.
        end(*h);
    }

    // One request and its answer; the helper's death is the answer's error.
    std::expected<Reply, RawError> exchange(wire::Request request, std::span<const std::uint8_t> bytes) {
        request.address_space = options.limits.address_space;
        request.cpu_seconds = options.limits.cpu_seconds;
        request.file_size = bytes.size();
        for (int attempt = 0;; ++attempt) {
            auto got = acquire();
            if (!got) return std::unexpected(got.error());
            std::unique_ptr<Helper> h = std::move(*got);
            if (!bytes.empty()) {
                // grow must come first, as cover refuses a file shorter than asked. Since the
                // memory never shrinks, file_size in the request tells the helper where this file
                // stops.
                if (!grow(h->in.get(), bytes.size()) || !h->in_map.cover(h->in.get(), bytes.size(), true)) {
                    end(*h);
                    return std::unexpected(RawError::limit("no shared memory for the file"));
                }
                std::memcpy(h->in_map.data(), bytes.data(), bytes.size());
            }
            // The bytes must be in place before this, because the helper starts reading when the
            // request arrives. MSG_NOSIGNAL turns a dead peer into an error return instead of a
            // SIGPIPE for the whole program.
            if (::send(h->socket.get(), &request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request)) {
                // It died before taking the file: not the file's doing.
                kill_and_reap(*h);
                if (attempt == 0) continue;
                return std::unexpected(RawError::limit("the raw decoder could not be reached"));
            }
            // No retry from here on: the helper has the request, so its death is put down to the
            // file.
            return await(std::move(h), request);
        }
    }

    std::expected<Reply, RawError> await(std::unique_ptr<Helper> h, const wire::Request& request) {
        // Fixed once, so that interrupted or repeated polls do not extend the time allowed.
        const auto deadline = Clock::now() + options.limits.timeout;
        auto answer = std::make_unique<wire::Answer>();
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                kill_and_reap(*h);
                return std::unexpected(RawError::limit(
                    fmt::format("the raw decoder took longer than {} ms on this file", options.limits.timeout.count())));
            }
            pollfd p{h->socket.get(), POLLIN, 0};
            // poll takes an int, so long waits are cut into slices: with 3,000,000 ms left it
            // waits at most 1,000,000, then the loop measures again.
            const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1'000'000)));
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) continue;
            const ssize_t n = ::recv(h->socket.get(), answer.get(), sizeof *answer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n == static_cast<ssize_t>(sizeof *answer) && answer->magic == wire::MAGIC) break;
            if (n > 0) {
                kill_and_reap(*h);
                return std::unexpected(RawError::corrupt("the raw decoder gave a malformed answer"));
            }
            // Nothing was received, so the helper has closed its end or died. Closing ours first
            // lets one that still runs end by itself, and its status then decides the error.
            h->socket = Fd{};
            const auto status = reap(h->pid);
            h->pid = -1;
            return std::unexpected(fate(status, options.limits));
        }
        if (!answer->ok) {
            const RawError e = answer_error(*answer);
            // A refused file does not harm the helper, which is already waiting for its next
            // request.
            release(std::move(h));
            return std::unexpected(e);
        }
        Reply reply{answer->facts, {}};
        if (!request.metadata_only && request.kind == wire::DECODE) {
            const std::uint64_t count = answer->samples;
            // The count comes from the helper, so it is checked by division: 2^63 samples times 2
            // bytes would wrap to 0 and pass. A max_bytes of 100 allows 50 samples. cover then
            // fails if the output file is shorter than the count needs.
            if (count > request.max_bytes / sizeof(std::uint16_t) ||
                !h->out_map.cover(h->out.get(), count * sizeof(std::uint16_t), false)) {
                kill_and_reap(*h);
                return std::unexpected(RawError::corrupt("the raw decoder's samples do not fit its memory"));
            }
            const auto* first = reinterpret_cast<const std::uint16_t*>(h->out_map.data());
            try {
                reply.samples.assign(first, first + count);
            } catch (const std::bad_alloc&) {
                // The shortage is on this side and the helper did its work, so it is kept.
                release(std::move(h));
                return std::unexpected(RawError::limit("out of memory"));
            }
        }
        release(std::move(h));
        return reply;
    }
};

Pool::Pool(PoolOptions options) : impl_(std::make_unique<Impl>()) { impl_->options = std::move(options); }

// Defaulted here because destroying impl_ needs the complete Impl.
Pool::~Pool() = default;

std::expected<RawImage, RawError> Pool::decode(std::span<const std::uint8_t> bytes, bool metadata_only,
                                               RawFormat format, std::uint64_t max_bytes) {
    // Answered without a helper, since exchange copies nothing for empty bytes.
    if (bytes.empty()) return std::unexpected(RawError::not_raw());
    wire::Request r;
    r.kind = wire::DECODE;
    r.max_bytes = max_bytes;
    r.format = static_cast<std::uint32_t>(format);
    r.metadata_only = metadata_only ? 1 : 0;
    auto reply = impl_->exchange(r, bytes);
    if (!reply) return std::unexpected(reply.error());
    try {
        // The helper sends only facts and samples; the image itself is built in this process,
        // where running out of memory is reported as a limit, as in await.
        return libraw::map_image(reply->facts, std::move(reply->samples), metadata_only, format, max_bytes, bytes);
    } catch (const std::bad_alloc&) {
        return std::unexpected(RawError::limit("out of memory"));
    }
}

std::expected<void, RawError> Pool::test_request(TestRequest kind, std::uint64_t amount, std::uint64_t max_bytes) {
    wire::Request r;
    r.kind = static_cast<std::uint32_t>(kind);
    r.amount = amount;
    r.max_bytes = max_bytes;
    // Keeps await from looking for samples. The helper serves these requests only if the pool was
    // made with test_requests; otherwise it answers with an unsupported error.
    r.metadata_only = 1;
    auto reply = impl_->exchange(r, {});
    if (!reply) return std::unexpected(reply.error());
    return {};
}

std::vector<int> Pool::idle_helpers() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<int> pids;
    // A snapshot: a listed helper may have died since, as only acquire checks.
    for (const auto& h : impl_->idle) pids.push_back(h->pid);
    return pids;
}

Pool& Pool::shared() {
    static Pool pool([] {
        PoolOptions o;
        // When no helper is found the path stays empty and the pool is still made; each request
        // then fails in spawn with an unsupported error.
        o.program = locate().value_or(std::filesystem::path{});
        const std::size_t threads = base::concurrency();
        // Limits only the idle ones: with 16 threads 4 stay warm, with 2 threads 2, while more may
        // run at once.
        o.keep_warm = std::min<std::size_t>(threads, 4);
        // LibRaw's OpenMP threads each take a stack.
        o.limits.address_space += threads * (std::uint64_t{32} << 20);
        return o;
    }());
    return pool;
}

}  // namespace zorva::raw::rawd
