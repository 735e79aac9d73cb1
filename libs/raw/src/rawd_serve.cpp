// The helper's side: one request at a time from the socket, LibRaw on the bytes in the input
// memory, the samples into the output memory, the answer back. It ends when the socket closes.
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "libraw_facts.h"
#include "rawd_confine.h"
#include "rawd_shm.h"
#include "rawd_wire.h"
#include "zorva/raw/rawd.h"

namespace zorva::raw::rawd {
namespace {

std::uint64_t add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// AddressSanitizer and ThreadSanitizer reserve terabytes of address space for their shadow
// memory, far beyond any address-space limit: a sanitizer build bounds the helper by processor
// time alone (its decoders still refuse what the request's allowance does not cover).
#if defined(ZORVA_SANITIZED) || defined(__SANITIZE_THREAD__)
constexpr bool LIMIT_ADDRESS_SPACE = false;
#else
constexpr bool LIMIT_ADDRESS_SPACE = true;
#endif

// The request's limits on this process: address space for what it holds now plus the request's
// allowance, processor time from what it has used so far.
void apply_limits(const wire::Request& r, std::uint64_t mapped) {
    if (LIMIT_ADDRESS_SPACE && r.address_space > 0) {
        rlimit as{};
        ::getrlimit(RLIMIT_AS, &as);
        std::uint64_t want = add(add(r.address_space, mapped), add(r.file_size, r.max_bytes > UINT64_MAX / 3 ? UINT64_MAX : 3 * r.max_bytes));
        if (as.rlim_max != RLIM_INFINITY) want = std::min<std::uint64_t>(want, as.rlim_max);
        as.rlim_cur = want;
        ::setrlimit(RLIMIT_AS, &as);
    }
    rlimit cpu{};
    ::getrlimit(RLIMIT_CPU, &cpu);
    if (r.cpu_seconds > 0) {
        rusage used{};
        ::getrusage(RUSAGE_SELF, &used);
        const std::uint64_t spent = static_cast<std::uint64_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1;
        cpu.rlim_cur = add(spent, r.cpu_seconds);
        if (cpu.rlim_max != RLIM_INFINITY) cpu.rlim_cur = std::min(cpu.rlim_cur, cpu.rlim_max);
    } else {
        cpu.rlim_cur = cpu.rlim_max;
    }
    ::setrlimit(RLIMIT_CPU, &cpu);
}

void fail(wire::Answer& a, const RawError& e) {
    a.ok = 0;
    a.error_kind = static_cast<std::uint32_t>(e.reason());
    const std::string_view d = e.detail();
    const std::size_t n = std::min(d.size(), sizeof a.detail - 1);
    std::memcpy(a.detail, d.data(), n);
    a.detail[n] = '\0';
}

struct Memory {
    Mapping in, out;
};

void decode(const wire::Request& r, Memory& m, wire::Answer& a) {
    if (!m.in.cover(wire::INPUT_FD, r.file_size, false))
        return fail(a, RawError::limit("the raw decoder could not map the file"));
    const std::span<const std::uint8_t> bytes(m.in.data(), r.file_size);
    std::size_t samples = 0;
    const libraw::SampleSink sink = [&](std::size_t count) -> std::span<std::uint16_t> {
        const std::size_t need = count * sizeof(std::uint16_t);
        if (!grow(wire::OUTPUT_FD, need) || !m.out.cover(wire::OUTPUT_FD, need, true)) return {};
        samples = count;
        return {reinterpret_cast<std::uint16_t*>(m.out.data()), count};
    };
    auto facts = libraw::read(bytes, r.metadata_only != 0, static_cast<RawFormat>(r.format), r.max_bytes, sink);
    if (!facts) return fail(a, facts.error());
    a.ok = 1;
    a.facts = *facts;
    a.samples = r.metadata_only ? 0 : samples;
}

// The test requests: a sleep, and allocations (each page touched) past the address-space limit.
void test_request(const wire::Request& r, wire::Answer& a) {
    switch (static_cast<TestRequest>(r.kind)) {
        case TestRequest::Sleep: {
            const timespec t{static_cast<time_t>(r.amount / 1000), static_cast<long>(r.amount % 1000) * 1'000'000};
            ::nanosleep(&t, nullptr);
            break;
        }
        case TestRequest::Allocate: {
            std::vector<std::unique_ptr<std::uint8_t[]>> held;
            constexpr std::size_t chunk = std::size_t{16} << 20;
            try {
                for (std::uint64_t got = 0; got < r.amount; got += chunk) {
                    held.emplace_back(new std::uint8_t[chunk]);
                    std::memset(held.back().get(), 1, chunk);
                }
            } catch (const std::bad_alloc&) {
                return fail(a, RawError::limit("out of memory"));
            }
            break;
        }
        default: return fail(a, RawError::unsupported("unknown request"));
    }
    a.ok = 1;
}

}  // namespace

int serve(int argc, char** argv) {
    const bool tests = std::any_of(argv + 1, argv + argc, [](const char* s) { return std::string_view(s) == "--test-requests"; });
    for (const int fd : {wire::SOCKET_FD, wire::INPUT_FD, wire::OUTPUT_FD})
        if (::fcntl(fd, F_GETFD) < 0) return 2;
    std::signal(SIGPIPE, SIG_IGN);
    // LibRaw leaves some pixels of some damaged files unwritten: they read as zeros here, never
    // as whatever an earlier file or allocation left in the heap.
    ::mallopt(M_PERTURB, 0xff);
    // A few heaps for OpenMP's threads keep the address space the limit allows for them small.
    ::mallopt(M_ARENA_MAX, 4);
    if (!confine()) return 3;

    Memory memory;
    auto answer = std::make_unique<wire::Answer>();
    for (;;) {
        wire::Request r;
        const ssize_t n = ::recv(wire::SOCKET_FD, &r, sizeof r, 0);
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        if (static_cast<std::size_t>(n) != sizeof r || r.magic != wire::MAGIC) return 4;
        *answer = wire::Answer{};
        apply_limits(r, memory.in.size() + memory.out.size());
        if (r.kind == wire::DECODE)
            decode(r, memory, *answer);
        else if (tests)
            test_request(r, *answer);
        else
            fail(*answer, RawError::unsupported("test requests are not served"));
        if (::send(wire::SOCKET_FD, answer.get(), sizeof *answer, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof *answer))
            return 1;
    }
}

}  // namespace zorva::raw::rawd
