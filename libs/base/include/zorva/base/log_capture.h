#pragma once

// Collects the lines logged while it lives, for tests that check what was logged.

#include <memory>
#include <string>
#include <vector>

namespace zorva::base::log {

namespace detail {
class CaptureSink;
}

class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  // The lines so far, oldest first, without their newlines.
  std::vector<std::string> lines() const;

 private:
  std::shared_ptr<detail::CaptureSink> sink_;
};

}  // namespace zorva::base::log
