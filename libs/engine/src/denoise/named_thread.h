#pragma once
// A detached thread with a name and a stack size of its own: the denoise threads run networks
// whose layers need more stack than a default thread may have.

#include <pthread.h>

#include <cstddef>
#include <cstring>
#include <expected>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "zorva/base/thread_name.h"

namespace zorva::engine::denoise {

inline constexpr std::size_t THREAD_STACK = std::size_t{16} << 20;

// Starts `body` on a detached thread named `name`; the system's text when it cannot start, and
// then `body` (with whatever it owns) is dropped here. What the body throws ends only its thread.
template <class F>
std::expected<void, std::string> start_detached(std::string name, std::size_t stack, F&& body) {
    struct Box {
        std::string name;
        std::decay_t<F> body;
    };
    auto box = std::make_unique<Box>(Box{std::move(name), std::forward<F>(body)});
    pthread_attr_t attr;
    if (const int err = pthread_attr_init(&attr); err != 0) return std::unexpected(std::string(std::strerror(err)));
    int err = pthread_attr_setstacksize(&attr, stack);
    if (err == 0) err = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    if (err == 0)
        err = pthread_create(
            &thread, &attr,
            [](void* raw) -> void* {
                std::unique_ptr<Box> own(static_cast<Box*>(raw));
                base::set_current_thread_name(own->name);
                try {
                    own->body();
                } catch (...) {
                }
                return nullptr;
            },
            box.get());
    pthread_attr_destroy(&attr);
    if (err != 0) return std::unexpected(std::string(std::strerror(err)));
    box.release();
    return {};
}

}  // namespace zorva::engine::denoise
