#pragma once
// The desktop's requests to the running application, kept as state that the UI thread
// polls every frame: a quit request and a queue of files to open, with a waker that makes
// the window draw a frame when either arrives. On Linux the quit request comes from the
// session (SIGTERM at log-out, SIGHUP when its terminal closes, SIGINT from Ctrl-C).

#include <atomic>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::macapp {

// Set by a quit request; the frame logic reads and clears it with one atomic swap.
extern std::atomic<bool> QUIT_REQUESTED;

// The queue of opened files keeps at most this many paths.
inline constexpr std::size_t MAX_OPENED = 10'000;

// Called once from the main thread, before it starts any other thread (one started earlier
// would take a quit signal with its default action, ending the program at once); from any
// other thread, or a second time, it does nothing. A second quit signal that arrives while
// the first is still untaken ends the process as the signal would have without us.
void install();

// Stores `waker` (callable from any thread), replacing and dropping the one before.
void set_waker(std::function<void()> waker);
// Calls the waker when one is set.
void wake();

// The queued paths, leaving the queue empty.
std::vector<std::string> take_opened_files();

// Queues the paths of the file URLs among `urls` ("file:///home/a%20b.jpg"), in order;
// other URLs and empty paths are skipped, and what does not fit into the queue is dropped.
// Then wakes the UI.
void open_urls(std::span<const std::string> urls);

// The local path of a "file:" URL with its %-escapes decoded; empty when `url` is no file
// URL, names another host, or decodes to a NUL byte.
std::string file_url_path(std::string_view url);

}  // namespace zorva::macapp
