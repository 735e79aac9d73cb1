// A table of file calls for the import's copy and move tests: every call counted and logged
// with the path it touched; the k-th call (of any kind) can fail with an errno or kill the
// process, and written bytes can be changed.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <filesystem>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "zorva/base/log.h"
#include "zorva/engine/file_calls.h"

namespace import_calls {

namespace fs = std::filesystem;
using zorva::engine::FileCalls;

struct Script {
    int fail_at = 0;  // the call, counted from 1, that fails; 0: none
    int fail_errno = EIO;
    int kill_at = 0;  // the call at which the process kills itself; 0: never
    bool flip_written = false;  // the first byte of the next write is changed
    int calls = 0;
    std::vector<std::string> log;
    std::map<int, fs::path> fds;

    // The errno this call must fail with, 0 to let it run.
    int next() {
        ++calls;
        if (kill_at != 0 && calls == kill_at) ::kill(::getpid(), SIGKILL);
        return calls == fail_at ? fail_errno : 0;
    }
};

inline FileCalls scripted(const std::shared_ptr<Script>& s) {
    const FileCalls& real = FileCalls::system();
    FileCalls c = real;
    const auto opening = [s](const char* name, std::function<int(const fs::path&)> call) {
        return [s, name, call](const fs::path& p) {
            s->log.push_back(std::string(name) + " " + p.string());
            if (const int err = s->next()) return errno = err, -1;
            const int fd = call(p);
            if (fd >= 0) s->fds[fd] = p;
            return fd;
        };
    };
    const auto on_path = [s](const char* name, std::function<int(const fs::path&)> call) {
        return [s, name, call](const fs::path& p) {
            s->log.push_back(std::string(name) + " " + p.string());
            if (const int err = s->next()) return errno = err, -1;
            return call(p);
        };
    };
    const auto on_fd = [s](const char* name, std::function<int(int)> call) {
        return [s, name, call](int fd) {
            s->log.push_back(std::string(name) + " " + s->fds[fd].string());
            if (const int err = s->next()) return errno = err, -1;
            return call(fd);
        };
    };
    c.open_read = opening("open_read", real.open_read);
    c.create_new = opening("create_new", real.create_new);
    c.unlink = on_path("unlink", real.unlink);
    c.make_folder = on_path("make_folder", real.make_folder);
    // Recorded, not done: these tests look at the order of the syncs, not at power cuts, and
    // thousands of real ones take minutes.
    c.fsync = on_fd("fsync", [](int) { return 0; });
    c.drop_pages = on_fd("fadvise", real.drop_pages);
    c.close = [s, real](int fd) {
        s->log.push_back("close " + s->fds[fd].string());
        const int err = s->next();
        const int r = real.close(fd);  // a failed close still frees the descriptor
        s->fds.erase(fd);
        if (err) return errno = err, -1;
        return r;
    };
    c.read = [s, real](int fd, void* into, std::size_t n) -> ssize_t {
        s->log.push_back("read " + s->fds[fd].string());
        if (const int err = s->next()) return errno = err, -1;
        return real.read(fd, into, n);
    };
    c.write = [s, real](int fd, const void* from, std::size_t n) -> ssize_t {
        s->log.push_back("write " + s->fds[fd].string());
        if (const int err = s->next()) return errno = err, -1;
        if (!s->flip_written || n == 0) return real.write(fd, from, n);
        std::string changed(static_cast<const char*>(from), n);
        changed[0] = static_cast<char>(changed[0] ^ 0x40);
        s->flip_written = false;
        return real.write(fd, changed.data(), n);
    };
    c.set_mtime = [s, real](int fd, const struct timespec& t) {
        s->log.push_back("set_mtime " + s->fds[fd].string());
        if (const int err = s->next()) return errno = err, -1;
        return real.set_mtime(fd, t);
    };
    c.link = [s, real](const fs::path& from, const fs::path& to) {
        s->log.push_back("link " + from.string() + " " + to.string());
        if (const int err = s->next()) return errno = err, -1;
        return real.link(from, to);
    };
    c.rename_no_replace = [s, real](const fs::path& from, const fs::path& to) -> zorva::fsx::IoResult<void> {
        s->log.push_back("rename " + from.string() + " " + to.string());
        if (const int err = s->next()) return std::unexpected(zorva::fsx::IoError::from_errno(err));
        return real.rename_no_replace(from, to);
    };
    c.stat = [s, real](const fs::path& p, struct stat& into, bool follow) {
        s->log.push_back("stat " + p.string());
        if (const int err = s->next()) return errno = err, -1;
        return real.stat(p, into, follow);
    };
    c.list = [s, real](const fs::path& p) -> std::optional<std::vector<std::string>> {
        s->log.push_back("list " + p.string());
        if (s->next()) return std::nullopt;
        return real.list(p);
    };
    return c;
}

// A file with its folders made.
inline void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) throw std::runtime_error("can't write " + p.string());
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// The log lines written while it lives.
struct LogLines {
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    LogLines() { zorva::base::log::add_sink(sink); }
    ~LogLines() { zorva::base::log::remove_sink(sink); }
    bool has(const std::string& text) const {
        const auto lines = sink->last_formatted();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
};

}  // namespace import_calls
