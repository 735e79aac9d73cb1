/*
 * Collects the finished log lines for as long as a Capture lives: its constructor registers a
 * sink, and its destructor removes it.
 */
#include "zorva/base/log_capture.h"

#include <mutex>

#include <spdlog/sinks/base_sink.h>

#include "zorva/base/log.h"

namespace zorva::base::log {
namespace detail {

class CaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<std::string> lines() {
    // This is the mutex that base_sink holds around sink_it_, so the copy cannot meet a line being
    // added.
    std::lock_guard lock(mutex_);
    return lines_;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    lines_.emplace_back(msg.payload.data(), msg.payload.size());
  }
  void flush_() override {}

 private:
  std::vector<std::string> lines_;
};

}  // namespace detail

Capture::Capture() : sink_(std::make_shared<detail::CaptureSink>()) { add_sink(sink_); }

Capture::~Capture() { remove_sink(sink_); }

std::vector<std::string> Capture::lines() const { return sink_->lines(); }

}  // namespace zorva::base::log
