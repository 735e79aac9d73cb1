#include "rawd_confine.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#if defined(ZORVA_SANITIZED) || defined(__SANITIZE_THREAD__)
#include <sanitizer/common_interface_defs.h>
#endif

#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <vector>
#define ZORVA_RAWD_SECCOMP 1
#endif

namespace zorva::raw::rawd {
namespace {

#ifdef ZORVA_RAWD_SECCOMP
#if defined(__x86_64__)
constexpr unsigned ARCH = AUDIT_ARCH_X86_64;
#else
constexpr unsigned ARCH = AUDIT_ARCH_AARCH64;
#endif

// Memory, the socket and the memory files, threads, time, limits and ending.
constexpr long ALLOWED[] = {
    SYS_read, SYS_write, SYS_readv, SYS_writev, SYS_recvfrom, SYS_recvmsg, SYS_sendto, SYS_sendmsg, SYS_close,
    SYS_fstat, SYS_newfstatat, SYS_lseek, SYS_ftruncate, SYS_mmap, SYS_munmap, SYS_mremap, SYS_mprotect,
    SYS_madvise, SYS_brk, SYS_futex, SYS_set_robust_list, SYS_get_robust_list, SYS_set_tid_address,
#ifdef SYS_rseq
    SYS_rseq,
#endif
    SYS_rt_sigprocmask, SYS_rt_sigaction, SYS_rt_sigreturn, SYS_sigaltstack, SYS_sched_getaffinity,
    SYS_sched_yield, SYS_getrusage, SYS_prlimit64, SYS_setrlimit, SYS_getrlimit, SYS_exit, SYS_exit_group,
    SYS_gettid, SYS_getpid, SYS_tgkill, SYS_clock_gettime, SYS_clock_nanosleep, SYS_nanosleep, SYS_getrandom,
    SYS_restart_syscall, SYS_getcpu, SYS_sysinfo,
#ifdef ZORVA_SANITIZED
    // UBSan's vptr check tells readable memory by writing it into a pipe of its own.
    SYS_pipe2,
#ifdef SYS_pipe
    SYS_pipe,
#endif
#endif
};

sock_filter stmt(unsigned short code, unsigned k) { return BPF_STMT(code, k); }
sock_filter jump(unsigned short code, unsigned k, unsigned char t, unsigned char f) { return BPF_JUMP(code, k, t, f); }

bool install_filter() {
    constexpr unsigned ALLOW = SECCOMP_RET_ALLOW;
    constexpr unsigned DENY = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);
    std::vector<sock_filter> f;
    f.push_back(stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    f.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, ARCH, 1, 0));
    f.push_back(stmt(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    f.push_back(stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
#if defined(__x86_64__)
    // x32 calls share the architecture word.
    f.push_back(jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1));
    f.push_back(stmt(BPF_RET | BPF_K, DENY));
#endif
    for (const long nr : ALLOWED) {
        f.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0, 1));
        f.push_back(stmt(BPF_RET | BPF_K, ALLOW));
    }
    // clone3 hides its flags in memory: the C library falls back to clone, whose flags show.
    f.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 0, 1));
    f.push_back(stmt(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)));
    // clone only for threads, never a new process.
    f.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 0, 3));
    f.push_back(stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])));
    f.push_back(jump(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1));
    f.push_back(stmt(BPF_RET | BPF_K, ALLOW));
    f.push_back(stmt(BPF_RET | BPF_K, DENY));

    sock_fprog prog{static_cast<unsigned short>(f.size()), f.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    return ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &prog) == 0;
}
#endif

}  // namespace

bool confine() {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
#if defined(ZORVA_SANITIZED) || defined(__SANITIZE_THREAD__)
    // The sanitizers read the memory map through /proc to report what they find, and the
    // filter closes /proc: they keep what they need of it now.
    __sanitizer_sandbox_on_notify(nullptr);
#endif
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#ifdef ZORVA_RAWD_SECCOMP
    return install_filter();
#else
    return true;
#endif
}

}  // namespace zorva::raw::rawd
