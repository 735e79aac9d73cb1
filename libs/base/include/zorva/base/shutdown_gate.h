#pragma once
// Quit's hold on the long-lived threads (a build, an export, a reader, a connection): each
// holds a token for as long as it runs, taken before it starts and given back as the last
// thing it does, after everything it used is gone. Closing the gate refuses new tokens; quit
// then waits, within a bound, until every token is back, so that no such thread still runs
// while the objects around it are torn down.
//
// A gate is a handle: copies share one state, which lives as long as the last copy or token.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zorva::base {

class ShutdownGate {
    struct State;

public:
    class Token {
    public:
        Token(Token&& other) noexcept = default;
        Token& operator=(Token&& other) noexcept;
        ~Token();

    private:
        friend class ShutdownGate;
        explicit Token(std::shared_ptr<State> state) noexcept : state_(std::move(state)) {}
        void give_back() noexcept;
        std::shared_ptr<State> state_;
    };

    ShutdownGate();

    // A token, or none once the gate is closing.
    std::optional<Token> enter() const;
    // From now on enter() answers none; tokens held stay valid.
    void close() const;
    bool closing() const;
    // True once no token is held, false when `limit` ran out first.
    bool wait_idle(std::chrono::nanoseconds limit) const;
    std::size_t held() const;

private:
    std::shared_ptr<State> state_;
};

// `body` as a thread's work that holds `token` until the body and what it holds are destroyed.
std::move_only_function<void()> holding(ShutdownGate::Token token, std::move_only_function<void()> body);

// Starts `body` on a detached thread named `name` (none: unnamed) that holds a token of
// `gate` until the body and what it holds are destroyed. False when the gate is closing;
// throws std::system_error when the thread cannot start (the body is then destroyed unrun).
bool start_detached(const ShutdownGate& gate, std::optional<std::string> name, std::move_only_function<void()> body);

}  // namespace zorva::base
