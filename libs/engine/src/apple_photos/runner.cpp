/*
 * Adds photo files to Apple Photos by running an AppleScript through osascript and turning the
 * outcome into media ids or a sentence for the user. Input goes through check first, as execute
 * doesn't test paths itself. execute then cuts the files into batches, builds arguments for each
 * with osascript_args, calls the runner and gathers ids with parse_ids. The runner made by
 * osascript starts the process, drains its two pipes on threads and stops it at a time limit.
 */
#include "zorva/engine/apple_photos/runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/thread_name.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/error.h"

extern char** environ;

namespace zorva::engine::apple_photos {

namespace {

// Passed to the script tool line by line.
constexpr std::string_view SCRIPT =
    "on run argv\n"
    "\tif (count of argv) < 3 then error \"Kelvara Zorva: no files to import\" number -50\n"
    "\tset albumName to item 2 of argv\n"
    "\tset mediaFiles to {}\n"
    "\trepeat with i from 3 to (count of argv)\n"
    "\t\tset end of mediaFiles to (POSIX file (item i of argv)) as alias\n"
    "\tend repeat\n"
    "\tset importedItems to {}\n"
    "\ttell application \"Photos\"\n"
    "\t\twith timeout of 7200 seconds\n"
    "\t\t\tif albumName is not \"\" then\n"
    "\t\t\t\tset topLevel to {}\n"
    "\t\t\t\trepeat with candidate in (every album whose name is albumName)\n"
    "\t\t\t\t\tset candidateName to name of candidate\n"
    "\t\t\t\t\tset candidateParent to missing value\n"
    "\t\t\t\t\ttry\n"
    "\t\t\t\t\t\tset candidateParent to parent of candidate\n"
    "\t\t\t\t\ton error errText number errNum\n"
    "\t\t\t\t\t\t-- no parent folder: the album is at the top level\n"
    "\t\t\t\t\t\tif {-1728, -2763} does not contain errNum then error errText number errNum\n"
    "\t\t\t\t\tend try\n"
    "\t\t\t\t\tconsidering case\n"
    "\t\t\t\t\t\tset sameName to (candidateName is albumName)\n"
    "\t\t\t\t\tend considering\n"
    "\t\t\t\t\tif sameName and candidateParent is missing value then set end of topLevel to contents of candidate\n"
    "\t\t\t\tend repeat\n"
    "\t\t\t\tif (count of topLevel) > 1 then error \"Kelvara Zorva: several top-level albums have this name\" number 23601\n"
    "\t\t\t\tif (count of topLevel) is 1 then\n"
    "\t\t\t\t\tset targetAlbum to item 1 of topLevel\n"
    "\t\t\t\telse\n"
    "\t\t\t\t\tset targetAlbum to make new album named albumName\n"
    "\t\t\t\tend if\n"
    "\t\t\tend if\n"
    "\t\t\ttry\n"
    "\t\t\t\tif albumName is \"\" then\n"
    "\t\t\t\t\tset importedItems to import mediaFiles skip check duplicates false\n"
    "\t\t\t\telse\n"
    "\t\t\t\t\tset importedItems to import mediaFiles into targetAlbum skip check duplicates false\n"
    "\t\t\t\tend if\n"
    "\t\t\ton error errText number errNum\n"
    "\t\t\t\t-- -2763: Photos returned nothing (it imported nothing); anything else is a real error\n"
    "\t\t\t\tif errNum is not -2763 then error errText number errNum\n"
    "\t\t\tend try\n"
    "\t\tend timeout\n"
    "\tend tell\n"
    "\ttry\n"
    "\t\tif importedItems is missing value then set importedItems to {}\n"
    "\ton error\n"
    "\t\tset importedItems to {}\n"
    "\tend try\n"
    "\tset mediaIds to {}\n"
    "\ttell application \"Photos\"\n"
    "\t\trepeat with mediaItem in importedItems\n"
    "\t\t\tset end of mediaIds to (id of mediaItem)\n"
    "\t\tend repeat\n"
    "\tend tell\n"
    "\tset AppleScript's text item delimiters to linefeed\n"
    "\tset output to mediaIds as text\n"
    "\tset AppleScript's text item delimiters to \"\"\n"
    "\treturn output\n"
    "end run";

// First argument after the script, which skips it and reads the album from item 2. As it has no
// leading dash, it also ends osascript's option parsing, so an album named "-e" stays data.
constexpr std::string_view MARKER = "zorva-photos-import";
// Most files in a single osascript run. Paths travel on the command line, whose size the system
// limits.
constexpr std::size_t RUN_FILES = 200;

std::string system_text(int error) { return std::system_category().message(error); }

// One end of a pipe, read to its end on a thread of its own.
struct Reader {
    // Owned descriptor, -1 once read_all has closed it, so the destructor can't close a number
    // that by then belongs to another file.
    int fd = -1;
    std::string bytes;
    ~Reader() {
        if (fd >= 0) ::close(fd);
    }
    void read_all() {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                bytes.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break;  // the end, or a failed read: what was read is kept
        }
        ::close(fd);
        fd = -1;
    }
};

// The lambda holds its own share of the reader, so a detached thread still has a live buffer and
// descriptor after run_script has returned.
std::thread start_reader(const std::shared_ptr<Reader>& reader) {
    return std::thread([reader] {
        base::set_current_thread_name("osascript-output");
        reader->read_all();
    });
}

// SIGKILL can't be caught or ignored by the script. Without the wait the dead child would stay as
// a zombie.
void kill_and_reap(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Runs osascript to its end or to the limit. The pipes are drained meanwhile, because a full pipe
// would block the child. A nonzero exit is still a result, with its code; RunError stands for a
// run that couldn't be started or watched, or that timed out.
std::expected<ScriptOutput, RunError> run_script(const ScriptPaths& paths, const std::vector<std::string>& args,
                                                 std::chrono::milliseconds limit) {
    struct stat st {};
    if (::stat(paths.photos_app.c_str(), &st) != 0) return std::unexpected(PhotosMissing{});

    // Close-on-exec keeps these four descriptors out of started programs. The copies dup2 makes as
    // 1 and 2 don't carry the flag, so osascript gets those two.
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::unexpected(CouldNotRun{system_text(errno)});
    if (::pipe2(err, O_CLOEXEC) != 0) {
        // Saved before the closes, which may change errno.
        const int e = errno;
        ::close(out[0]), ::close(out[1]);
        return std::unexpected(CouldNotRun{system_text(e)});
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(paths.osascript.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, paths.osascript.c_str(), &actions, nullptr, argv.data(), environ);
    // The write ends are closed next: while this process held one, its reader would never see the
    // end of the pipe.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    auto out_reader = std::make_shared<Reader>();
    out_reader->fd = out[0];
    auto err_reader = std::make_shared<Reader>();
    err_reader->fd = err[0];
    // posix_spawn returns the error number itself. The test comes after both readers own their
    // read ends, so their destructors close them on this return.
    if (spawned != 0) return std::unexpected(CouldNotRun{system_text(spawned)});

    std::thread out_thread, err_thread;
    try {
        out_thread = start_reader(out_reader);
        err_thread = start_reader(err_reader);
    } catch (const std::system_error& e) {
        // Without both threads the child's output would go unread, so it is stopped. A first
        // thread that did start must be detached, as destroying a joinable std::thread terminates
        // the program.
        kill_and_reap(pid);
        if (out_thread.joinable()) out_thread.detach();  // it ends with the pipe
        return std::unexpected(CouldNotRun{e.code().message()});
    }
    // Killing osascript doesn't end processes it may have started, and one of them could hold a
    // pipe open, so a join might block the early returns.
    const auto leave = [&] {
        out_thread.detach();
        err_thread.detach();
    };

    const auto start = std::chrono::steady_clock::now();
    const bool bounded = limit <= std::chrono::steady_clock::time_point::max() - start;
    const auto deadline = bounded ? start + limit : std::chrono::steady_clock::time_point::max();
    int status = 0;
    for (;;) {
        // Polled about every 100 ms. The exit is looked for before the deadline, so a child that
        // has already ended isn't reported as timed out.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) {
            const int e = errno;
            kill_and_reap(pid);
            leave();
            return std::unexpected(CouldNotRun{system_text(e)});
        }
        if (done == pid) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill_and_reap(pid);
            leave();
            return std::unexpected(TimedOut{limit});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    out_thread.join();
    err_thread.join();
    ScriptOutput result;
    result.out = base::to_valid_utf8(out_reader->bytes);
    result.err = base::to_valid_utf8(err_reader->bytes);
    // A child ended by a signal leaves code empty, which execute counts as a failure because an
    // empty optional isn't equal to 0.
    if (WIFEXITED(status)) result.code = WEXITSTATUS(status);
    return result;
}

// Lines split at line feeds, one carriage return at a line's end dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into text, which must outlive them. "a\r\nb\n" gives "a", "b" and a last
    // empty line; empty text gives one empty line.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

// Keeps white space at the start. The pointer subtraction needs trim_white to return a view into
// the same buffer, and an empty result is handled before it.
std::string_view trim_end(std::string_view text) {
    const std::string_view trimmed = base::trim_white(text);
    if (trimmed.empty()) return {};
    return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

// A signed decimal number: an optional sign, then digits only.
std::optional<std::int64_t> number(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    // from_chars accepts a minus but no plus, so a plus is stepped over. text[0] exists because a
    // digit was found above. A value too big for 64 bits gives nullopt.
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string timed_out(std::chrono::seconds budget) {
    return fmt::format(
        "Photos didn't finish adding the photos within {} s; it may still be importing. Check Photos before trying "
        "again.",
        budget.count());
}

// NUL as \0, the usual escapes, other control characters as \u{hex}.
std::string escaped(std::string_view path) {
    std::string out;
    for (const char32_t c : base::code_points(path)) {
        switch (c) {
            case 0: out += "\\0"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\'': out += "\\'"; break;
            default:
                if (c < 0x20 || (c >= 0x7f && c < 0xa0))
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
                else
                    base::append_utf8(out, c);
        }
    }
    return out;
}

}  // namespace

std::shared_ptr<const PhotosRunner> osascript(ScriptPaths paths) {
    return std::make_shared<const PhotosRunner>(
        [paths = std::move(paths)](const std::vector<std::string>& args, std::chrono::milliseconds limit) {
            return run_script(paths, args, limit);
        });
}

// The script expects the arguments in the order osascript_args gives them. It reuses the one
// top-level album with exactly this name, case included, makes one if there is none, and raises
// 23601 for several before importing anything; explain turns that number into a message.
std::string_view import_script() { return SCRIPT; }

std::vector<std::string> osascript_args(std::string_view album, std::span<const std::string> paths) {
    std::vector<std::string> args;
    // Each script line becomes an -e option of its own, and osascript joins them into one script.
    // An empty album is still passed, so the files start at item 3.
    for (const std::string_view line : lines_of(SCRIPT)) {
        args.emplace_back("-e");
        args.emplace_back(line);
    }
    args.emplace_back(MARKER);
    args.emplace_back(album);
    args.insert(args.end(), paths.begin(), paths.end());
    return args;
}

nlohmann::json Imported::to_json() const {
    nlohmann::json j = nlohmann::json::object();
    j["album"] = album ? nlohmann::json(*album) : nlohmann::json(nullptr);
    j["ids"] = ids;
    j["imported"] = ids.size();
    j["requested"] = requested;
    // Fewer ids than files isn't a failure: the script turns an import that returned nothing into
    // an empty list. 3 ids for 5 files give the warning.
    if (ids.size() < requested)
        j["warning"] = fmt::format(
            "Photos added {} of {} files; the others may be duplicates it skipped or files it couldn't read.",
            ids.size(), requested);
    return j;
}

// 600 s plus 5 s a file, the extra capped at 6600 s: 200 files get 1600 s, 1320 or more get 7200
// s, the same as the script's own timeout. Comparing before multiplying avoids an overflow.
std::chrono::seconds budget(std::size_t files) {
    const std::uint64_t extra = files > 6600 / 5 ? 6600 : 5 * static_cast<std::uint64_t>(files);
    return std::chrono::seconds(600 + extra);
}

// All batches share one deadline: 450 files run as 200, 200 and 50 within 2850 s together. The
// first failure ends the work; ids from earlier runs are dropped and their count goes into the
// message, though those photos stay in Photos. An empty list succeeds with no ids.
std::expected<Imported, base::ErrorCause> execute(const PhotosRunner& runner, std::span<const std::string> paths,
                                             std::string_view album) {
    const std::chrono::seconds whole = budget(paths.size());
    const auto deadline = std::chrono::steady_clock::now() + whole;
    Imported imported;
    std::size_t runs = 0;
    // Photos and the script that drives it are outside this program: their refusals are the
    // system's.
    const auto failed = [&](std::string message) -> std::expected<Imported, base::ErrorCause> {
        if (runs == 0) return failure(base::ErrorKind::Io, std::move(message));
        return failure(base::ErrorKind::Io, fmt::format("{} (Photos had added {} of the {} files before that.)", message,
                                                        imported.ids.size(), paths.size()));
    };
    for (std::size_t at = 0; at < paths.size(); at += RUN_FILES) {
        const auto batch = paths.subspan(at, std::min(RUN_FILES, paths.size() - at));
        const auto now = std::chrono::steady_clock::now();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        if (left <= std::chrono::milliseconds::zero()) return failed(timed_out(whole));
        // Later batches join the album that the first one made, since the script looks it up by
        // name in each run.
        auto run = runner(osascript_args(album, batch), left);
        if (!run) {
            // Reports the whole budget, not the smaller remainder this run was given.
            if (std::holds_alternative<TimedOut>(run.error())) return failed(timed_out(whole));
            return failed(explain_run_error(run.error()));
        }
        if (run->code != 0) return failed(explain(*run, album));
        for (std::string& id : parse_ids(run->out)) imported.ids.push_back(std::move(id));
        ++runs;
    }
    if (!album.empty()) imported.album = std::string(album);
    imported.requested = paths.size();
    return imported;
}

std::vector<std::string> parse_ids(std::string_view out) {
    std::vector<std::string> ids;
    for (const std::string_view line : lines_of(out)) {
        const std::string_view id = base::trim_white(line);
        if (!id.empty()) ids.emplace_back(id);
    }
    return ids;
}

// osascript ends its error text with a number in brackets, as in "(-1743)", and a known number
// picks a sentence. Otherwise the first line of stderr that isn't blank is quoted, then the exit
// code, and with no code the process is said to have been stopped.
std::string explain(const ScriptOutput& output, std::string_view album) {
    const std::string_view err = trim_end(output.err);
    if (err.ends_with(')')) {
        const std::size_t open = err.rfind('(', err.size() - 1);
        if (open != std::string_view::npos) {
            // With "(-43)" starting at 10 the size is 15, so 15 - 10 - 2 = 3 characters are
            // parsed: "-43".
            const auto code = number(base::trim_white(err.substr(open + 1, err.size() - open - 2)));
            if (code) switch (*code) {
                    case -43:
                        return "Photos couldn't find a file to add (it was moved or deleted after the export).";
                    case -128: return "The import was cancelled in Photos.";
                    case -600:
                    case -10810:
                    case -10814: return "Apple Photos couldn't be found or opened on this Mac.";
                    case -1712:
                        return "Photos didn't answer in time; it may still be importing. Check Photos before trying "
                               "again.";
                    case -1743:
                    case -1744:
                        return "Kelvara Zorva isn't allowed to control Photos. Allow it in System Settings › Privacy "
                               "& Security › Automation (turn on Photos under Kelvara Zorva, or under your terminal "
                               "app for zorva-cli), then try again.";
                    case 23601:
                        return fmt::format(
                            "More than one album at the top level of Photos is named “{}”, so nothing was added. "
                            "Rename one of them in Photos, or use another album name.",
                            album);
                    default: break;
                }
        }
    }
    for (const std::string_view line : lines_of(output.err)) {
        const std::string_view text = base::trim_white(line);
        if (!text.empty()) return fmt::format("Adding to Apple Photos failed: {}", text);
    }
    if (output.code) return fmt::format("Adding to Apple Photos failed (osascript exited with {}).", *output.code);
    return "Adding to Apple Photos failed (osascript was stopped).";
}

std::string explain_run_error(const RunError& error) {
    if (std::holds_alternative<PhotosMissing>(error)) return "Apple Photos couldn't be found on this Mac.";
    if (const auto* e = std::get_if<CouldNotRun>(&error))
        return "Couldn't run /usr/bin/osascript to add the photos to Apple Photos: " + e->error;
    return timed_out(std::chrono::duration_cast<std::chrono::seconds>(std::get<TimedOut>(error).limit));
}

// Returns the album name trimmed, so a blank one becomes empty, which means no album. Each rule
// runs over all paths before the next, so an earlier rule decides the message.
std::expected<std::string, base::ErrorCause> check(std::span<const std::string> paths, std::string_view album) {
    if (paths.empty()) return failure(base::ErrorKind::Invalid, "no files to add to Apple Photos");
    for (const std::string& p : paths)
        if (!std::filesystem::path(p).is_absolute()) return failure(base::ErrorKind::Invalid, "not an absolute path: " + p);
    // Has to come before the stat below: c_str() would end at the NUL and a shorter path would be
    // tested.
    for (const std::string& p : paths)
        if (p.find('\0') != std::string::npos)
            return failure(base::ErrorKind::Invalid, "a path can't contain a NUL character: " + escaped(p));
    for (const std::string& p : paths) {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return failure(base::ErrorKind::NotFound, "no such file: " + p);
    }
    const std::string_view name = base::trim_white(album);
    if (name.find('\0') != std::string_view::npos)
        return failure(base::ErrorKind::Invalid, "an album name can't contain a NUL character");
    return std::string(name);
}

// Joins without tidying: "../a.jpg" in /x/y gives "/x/y/../a.jpg". If the working directory can't
// be read, the path comes back relative, and check refuses it.
std::string absolute(std::string_view path) {
    const std::filesystem::path p{std::string(path)};
    if (p.is_absolute()) return std::string(path);
    std::error_code ec;
    const auto here = std::filesystem::current_path(ec);
    if (ec) return std::string(path);
    return base::to_valid_utf8((here / p).string());
}

}  // namespace zorva::engine::apple_photos
