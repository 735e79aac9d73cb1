// A clock that moves only when the driver's loop waits (or a stall is asked for), a scripted
// inbox on that clock, and a recorder of what the driver sends, with the time it was sent.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "loupedeck_zorva/driver.h"

namespace agent_test {

namespace drv = loupedeck_zorva::driver;
using Json = nlohmann::json;

class FakeClock final : public drv::Clock {
public:
    drv::TimePoint now() override { return now_; }
    void sleep_for(drv::Duration length) override { now_ += length; }

    void advance_to(drv::TimePoint t) {
        if (t > now_) now_ = t;
    }
    static drv::TimePoint at(long ms) { return START + std::chrono::milliseconds(ms); }
    long ms() const { return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(now_ - START).count()); }

    static constexpr drv::TimePoint START = drv::TimePoint{} + std::chrono::hours(1);

private:
    drv::TimePoint now_ = START;
};

// One message due at a time of the fake clock (ms after its start).
struct Input {
    long ms;
    drv::Msg msg;
};

inline Input turn(long ms, std::uint8_t control, std::int32_t delta) {
    return {ms, {drv::Msg::Event{{drv::EventKind::Turn, control, delta}}}};
}
inline Input press(long ms, std::uint8_t control) { return {ms, {drv::Msg::Event{{drv::EventKind::Press, control, 0}}}}; }
inline Input release(long ms, std::uint8_t control) {
    return {ms, {drv::Msg::Event{{drv::EventKind::Release, control, 0}}}};
}

// A snapshot arriving at `ms` whose request went out at `sent_ms`.
inline Input snapshot(long ms, long sent_ms, drv::UiSnapshot ui) {
    return {ms, {drv::Msg::Ui{std::move(ui), FakeClock::at(sent_ms)}}};
}

// Hands out the inputs as the loop's waits reach them, then closes at `close_ms`.
class ScriptedInbox final : public drv::Inbox {
public:
    ScriptedInbox(FakeClock& clock, std::vector<Input> inputs, long close_ms)
        : clock_(clock), inputs_(std::move(inputs)), close_ms_(close_ms) {}

    std::expected<drv::Msg, drv::WaitEnd> wait_until(std::optional<drv::TimePoint> deadline) override {
        if (next_ < inputs_.size()) {
            const auto due = clock_.at(inputs_[next_].ms);
            if (!deadline || due <= *deadline) {
                clock_.advance_to(due);
                return inputs_[next_++].msg;
            }
        } else if (!deadline || clock_.at(close_ms_) <= *deadline) {
            clock_.advance_to(clock_.at(close_ms_));
            return std::unexpected(drv::WaitEnd::Closed);
        }
        clock_.advance_to(*deadline);
        return std::unexpected(drv::WaitEnd::TimedOut);
    }

private:
    FakeClock& clock_;
    std::vector<Input> inputs_;
    std::size_t next_ = 0;
    long close_ms_;
};

// "run develop.adjust", "ask develop.get", "request ui.inspect", "write ui.set".
struct Call {
    long ms;
    std::string what;
    Json params;

    bool operator==(const Call& other) const {
        // The JSON text, so 4 and 4.0, or 0.3 and 3 × 0.1, are told apart.
        return ms == other.ms && what == other.what && params.dump() == other.params.dump();
    }
};

inline std::ostream& operator<<(std::ostream& out, const Call& call) {
    return out << call.ms << " ms " << call.what << " " << call.params.dump();
}

// Records every call with the fake time. Asks are answered from `answers` by command; with
// `forward`, calls also go on to it and its answers count instead.
class Recorder final : public drv::LinkPort {
public:
    explicit Recorder(FakeClock& clock, std::shared_ptr<drv::LinkPort> forward = nullptr)
        : clock_(clock), forward_(std::move(forward)) {}

    std::map<std::string, Json> answers;
    // Call number (from 0) → how long that call keeps the driver waiting.
    std::map<std::size_t, std::chrono::milliseconds> stalls;
    std::vector<Call> calls;

    bool run(std::string_view command, const Json& params) override {
        note("run", command, params);
        return forward_ ? forward_->run(command, params) : true;
    }
    std::optional<Json> execute(std::string_view command, const Json& params) override {
        note("ask", command, params);
        if (forward_) return forward_->execute(command, params);
        return answer(command);
    }
    std::optional<Json> request(std::string_view method, const Json& params, std::chrono::milliseconds limit) override {
        note("request", method, params);
        if (forward_) return forward_->request(method, params, limit);
        return answer(method);
    }
    bool write(std::string_view method, const Json& params) override {
        note("write", method, params);
        return forward_ ? forward_->write(method, params) : true;
    }

private:
    void note(const char* how, std::string_view name, const Json& params) {
        calls.push_back({clock_.ms(), std::string(how) + " " + std::string(name), params});
        if (const auto stall = stalls.find(calls.size() - 1); stall != stalls.end())
            clock_.sleep_for(stall->second);
    }
    std::optional<Json> answer(std::string_view name) const {
        if (const auto found = answers.find(std::string(name)); found != answers.end()) return found->second;
        return std::nullopt;
    }

    FakeClock& clock_;
    std::shared_ptr<drv::LinkPort> forward_;
};

}  // namespace agent_test
