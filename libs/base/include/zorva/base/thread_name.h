#pragma once

// Named threads: the full name stays in a thread-local for log lines, the
// operating system gets a name of at most 15 bytes.

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

namespace zorva::base {

// Longest name the operating system keeps, in bytes, without the terminator.
inline constexpr std::size_t os_thread_name_max = 15;

// The prefix of `full_name` handed to the operating system: at most
// os_thread_name_max bytes, cut before a UTF-8 sequence rather than inside it.
std::string_view os_thread_name(std::string_view full_name);

// Names the calling thread.
void set_current_thread_name(std::string_view full_name);

// The full name given to the calling thread; empty when none was set.
std::string_view current_thread_name();

// Both names of the calling thread, to give back after lending it out: a thread never named
// here still has the operating system's name (the main thread's is the program's).
struct ThreadNames {
  std::string full;
  std::string os;
};
ThreadNames current_thread_names();
void restore_thread_names(const ThreadNames& names);

// Starts a thread that names itself before running `body`. The body may take
// the thread's std::stop_token.
template <class F>
std::jthread spawn_named(std::string name, F&& body) {
  return std::jthread(
      [name = std::move(name), body = std::forward<F>(body)](std::stop_token stop) mutable {
        set_current_thread_name(name);
        if constexpr (std::is_invocable_v<std::decay_t<F>&, std::stop_token>)
          std::invoke(body, std::move(stop));
        else
          std::invoke(body);
      });
}

}  // namespace zorva::base
