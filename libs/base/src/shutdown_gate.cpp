/*
 * Counts work in progress so that a shutdown can refuse new work and wait for the old. enter()
 * hands out a token that raises the count, and the token lowers it when destroyed or overwritten;
 * detached threads carry one until their body is gone. For a final wait, close() goes before
 * wait_idle(), because wait_idle() itself doesn't stop new tokens.
 */
#include "zorva/base/shutdown_gate.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "zorva/base/thread_name.h"

namespace zorva::base {

// Shared by the gate and its tokens, so a token can outlive the gate.
struct ShutdownGate::State {
    mutable std::mutex lock;
    std::condition_variable idle;
    std::size_t held = 0;
    bool closing = false;
};

ShutdownGate::ShutdownGate() : state_(std::make_shared<State>()) {}

ShutdownGate::Token& ShutdownGate::Token::operator=(Token&& other) noexcept {
    if (this != &other) {
        give_back();
        state_ = std::move(other.state_);
    }
    return *this;
}

ShutdownGate::Token::~Token() { give_back(); }

void ShutdownGate::Token::give_back() noexcept {
    if (!state_) return;
    // Emptying state_ first makes a second call do nothing, and the local pointer keeps the mutex
    // and condition alive through notify_all(), even if this was the last owner.
    const std::shared_ptr<State> state = std::move(state_);
    {
        std::lock_guard lock(state->lock);
        if (state->held > 0) --state->held;
        if (state->held != 0) return;
    }
    state->idle.notify_all();
}

std::optional<ShutdownGate::Token> ShutdownGate::enter() const {
    std::lock_guard lock(state_->lock);
    // Checked under the same lock as the increment, so no token is counted after close() returns.
    if (state_->closing) return std::nullopt;
    ++state_->held;
    return Token(state_);
}

void ShutdownGate::close() const {
    std::lock_guard lock(state_->lock);
    state_->closing = true;
}

bool ShutdownGate::closing() const {
    std::lock_guard lock(state_->lock);
    return state_->closing;
}

bool ShutdownGate::wait_idle(std::chrono::nanoseconds limit) const {
    std::unique_lock lock(state_->lock);
    return state_->idle.wait_for(lock, limit, [&] { return state_->held == 0; });
}

std::size_t ShutdownGate::held() const {
    std::lock_guard lock(state_->lock);
    return state_->held;
}

std::move_only_function<void()> holding(ShutdownGate::Token token, std::move_only_function<void()> body) {
    // Good for one call only, which empties body and gives the token back.
    return [token = std::move(token), body = std::move(body)]() mutable {
        // What the body holds goes before the token does.
        std::exchange(body, nullptr)();
        const ShutdownGate::Token last = std::move(token);
    };
}

bool start_detached(const ShutdownGate& gate, std::optional<std::string> name, std::move_only_function<void()> body) {
    auto token = gate.enter();
    // Once the gate is closing, body is destroyed without being run.
    if (!token) return false;
    std::thread([name = std::move(name), work = holding(std::move(*token), std::move(body))]() mutable {
        if (name) set_current_thread_name(*name);
        std::exchange(work, nullptr)();
    }).detach();
    return true;
}

}  // namespace zorva::base
