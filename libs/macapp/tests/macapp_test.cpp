#include "zorva/macapp/macapp.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "in_child.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;

TEST(FileUrls, PathsOfFileUrlsOnly) {
    struct Case {
        const char* name;
        std::string url;
        std::string path;
    };
    const Case cases[] = {
        {"plain", "file:///home/ann/a.jpg", "/home/ann/a.jpg"},
        {"escaped_space_and_utf8", "file:///home/ann/caf%C3%A9%20one.jpg", "/home/ann/café one.jpg"},
        {"localhost", "file://localhost/tmp/x.nef", "/tmp/x.nef"},
        {"scheme_in_capitals", "FILE:///tmp/x", "/tmp/x"},
        {"query_cut", "file:///tmp/x.jpg?y#z", "/tmp/x.jpg"},
        {"bad_escape_kept", "file:///tmp/100%zz", "/tmp/100%zz"},
        {"web_link", "https://example.com/a.jpg", ""},
        {"other_host", "file://server/share/a.jpg", ""},
        {"nul_byte", "file:///tmp/a%00b", ""},
        {"no_path", "file://", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(zorva::macapp::file_url_path(c.url), c.path) << c.name;
}

TEST(OpenedFiles, QueueKeepsTheFirstTenThousandFilePathsAndWakes) {
    const std::string seen = zorva_test::in_child([](std::string& out) {
        int wakes = 0;
        zorva::macapp::set_waker([&] { ++wakes; });
        std::vector<std::string> urls{"https://example.com/x.jpg", "file:///a/first.jpg"};
        for (int i = 0; i < 12'000; ++i) urls.push_back("file:///a/" + std::to_string(i) + ".jpg");
        zorva::macapp::open_urls(urls);
        zorva::macapp::open_urls(std::vector<std::string>{"file:///a/later.jpg"});
        zorva::macapp::open_urls(std::vector<std::string>{"file:///a/dropped.jpg"});
        const auto paths = zorva::macapp::take_opened_files();
        out += std::to_string(paths.size()) + " " + paths.front() + " " + paths.back() + " wakes " +
               std::to_string(wakes) + " left " + std::to_string(zorva::macapp::take_opened_files().size());
    });
    // The URL list is looked at up to 10,000 entries (the web link and "first" are two of
    // them); the queue then has room for one more path, and none after that.
    EXPECT_EQ(seen, "10000 /a/first.jpg /a/later.jpg wakes 3 left 0");
}

TEST(OpenedFiles, ANewWakerReplacesTheOldOne) {
    const std::string seen = zorva_test::in_child([](std::string& out) {
        zorva::macapp::wake();  // none set: nothing happens
        zorva::macapp::set_waker([&] { out += "old "; });
        zorva::macapp::set_waker([&] { out += "new "; });
        zorva::macapp::wake();
    });
    EXPECT_EQ(seen, "new ");
}

TEST(QuitSignals, ASignalRequestsQuitAndWakesTheUi) {
    const std::string seen = zorva_test::in_child([](std::string& out) {
        std::mutex m;
        std::condition_variable cv;
        bool woken = false;
        zorva::macapp::set_waker([&] {
            std::lock_guard lock(m);
            woken = true;
            cv.notify_all();
        });
        zorva::macapp::install();
        zorva::macapp::install();  // a second call changes nothing
        for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
            {
                // Under the lock: the sanitizer cannot see that the signal sent after it
                // orders this write before the waker's.
                std::lock_guard lock(m);
                woken = false;
            }
            ::kill(::getpid(), sig);
            std::unique_lock lock(m);
            if (!cv.wait_for(lock, 5s, [&] { return woken; })) out += "no wake ";
            // The frame logic takes the request.
            out += zorva::macapp::QUIT_REQUESTED.exchange(false) ? "quit " : "none ";
        }
        zorva::macapp::set_waker(nullptr);
    });
    EXPECT_EQ(seen, "quit quit quit ");
}

// The number of the system call thread `tid` of this process is in, or -1.
long system_call_of(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    in >> number;
    return number;
}

// The thread pools and the GL driver park their threads in futex calls of their own, which the
// thread sanitizer's runtime does not see: a handler it put off until the thread's next call it
// does see never ran while the program sat idle. Here the main thread parks in a bare ppoll
// while another thread sends the signal, as the session would from outside.
TEST(QuitSignals, ASignalWakesTheUiWhateverItsThreadsWaitIn) {
    const std::string seen = zorva_test::in_child([](std::string& out) {
        int woken[2];
        if (::pipe(woken) != 0) {
            out += "no pipe";
            return;
        }
        zorva::macapp::set_waker([&] { (void)!::write(woken[1], "w", 1); });
        zorva::macapp::install();
        const pid_t main_thread = ::getpid();
        std::thread sender([main_thread] {
            zorva_test::wait_until([&] { return system_call_of(main_thread) == SYS_ppoll; }, 5s, 1ms);
            ::kill(::getpid(), SIGTERM);
        });
        pollfd readable{woken[0], POLLIN, 0};
        const timespec limit{zorva_test::scaled(std::chrono::seconds(5)).count(), 0};
        long ready = -1;
        for (int interrupted = 0; interrupted < 100; ++interrupted) {
            ready = ::syscall(SYS_ppoll, &readable, 1, &limit, nullptr, 0);
            if (ready >= 0 || errno != EINTR) break;
        }
        sender.join();
        out += ready == 1 ? "woken " : "no wake ";
        out += zorva::macapp::QUIT_REQUESTED.exchange(false) ? "quit" : "none";
        zorva::macapp::set_waker(nullptr);
    });
    EXPECT_EQ(seen, "woken quit");
}

TEST(QuitSignals, ASecondSignalEndsAProgramThatDoesNotTakeTheFirst) {
    const pid_t pid = fork();
    if (pid == 0) {
        zorva::macapp::install();
        ::kill(::getpid(), SIGTERM);
        std::this_thread::sleep_for(200ms);
        if (!zorva::macapp::QUIT_REQUESTED.load()) _exit(3);
        ::kill(::getpid(), SIGTERM);
        std::this_thread::sleep_for(5s);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

TEST(QuitSignals, InstallOffTheMainThreadDoesNothing) {
    const std::string seen = zorva_test::in_child([](std::string& out) {
        bool blocked = false;
        std::thread([&] {
            zorva::macapp::install();
            sigset_t mask;
            ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
            blocked = sigismember(&mask, SIGTERM) == 1;
        }).join();
        struct sigaction now {};
        ::sigaction(SIGTERM, nullptr, &now);
        out += now.sa_handler == SIG_DFL ? "default" : "changed";
        out += blocked ? " blocked" : "";
    });
    EXPECT_EQ(seen, "default");
}

}  // namespace
