#include "zorva/macapp/macapp.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "in_child.h"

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
            woken = false;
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
        std::thread([] { zorva::macapp::install(); }).join();
        struct sigaction now {};
        ::sigaction(SIGTERM, nullptr, &now);
        out += now.sa_handler == SIG_DFL ? "default" : "changed";
    });
    EXPECT_EQ(seen, "default");
}

}  // namespace
