#pragma once
// The denoised pictures being made in this process: one maker per product path at a time,
// whichever job (queue or export) asks.

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>

namespace zorva::engine::denoise {

struct Making {
    std::mutex lock;
    std::condition_variable changed;
    std::set<std::filesystem::path> paths;
};

// Made on first use and never destroyed: detached workers may still hold slots at exit.
Making& making();

// Holds one product path in `making()` until dropped.
class Slot {
public:
    // Waits while another slot holds the path, then holds it.
    static Slot take(const std::filesystem::path& product);
    Slot(Slot&& other) noexcept : product_(std::move(other.product_)), held_(other.held_) { other.held_ = false; }
    Slot& operator=(Slot&&) = delete;
    Slot(const Slot&) = delete;
    ~Slot();

private:
    explicit Slot(std::filesystem::path product) : product_(std::move(product)) {}
    std::filesystem::path product_;
    bool held_ = true;
};

}  // namespace zorva::engine::denoise
