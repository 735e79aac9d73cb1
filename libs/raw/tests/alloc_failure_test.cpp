// An allocation that fails inside raw decoding or development comes back as an error value of
// the library; no exception leaves it. This test program's operator new can be told to refuse
// every request from a size up, on every thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "dng_fixture.h"
#include "zorva/raw/probe.h"
#include "zorva/raw/raw_image.h"

namespace {

std::atomic<std::size_t> refuse_from{0};  // 0: every request is served

void* take(std::size_t n) {
    const std::size_t limit = refuse_from.load(std::memory_order_relaxed);
    if (limit != 0 && n >= limit) throw std::bad_alloc();
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}

// Requests from `bytes` up fail while this lives.
class RefuseLargeAllocations {
public:
    explicit RefuseLargeAllocations(std::size_t bytes) { refuse_from = bytes; }
    ~RefuseLargeAllocations() { refuse_from = 0; }
};

}  // namespace

void* operator new(std::size_t n) { return take(n); }
void* operator new[](std::size_t n) { return take(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The forms that do not throw go through the same malloc, so that whatever frees their
// memory (a sized delete, as stable_sort's buffer does) matches the sanitizer's bookkeeping.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return take(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using namespace zorva::raw;
using namespace zorva_raw_test;

TEST(RawAllocationFailure, DecodingGivesALimitError) {
    const std::uint32_t w = 512, h = 512;
    const auto file = write_tiff({cfa_dng(w, h, 12, ramp(std::size_t{w} * h, 12))});
    ASSERT_TRUE(decode_with(file, false)) << "the file decodes with memory to spare";
    RefuseLargeAllocations refuse(256 * 1024);
    const auto r = decode_with(file, false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), zorva::base::ErrorKind::TooLarge) << r.error().message();
}

TEST(RawAllocationFailure, DevelopingAndNormalisingGiveALimitError) {
    const std::uint32_t w = 512, h = 512;
    const auto file = write_tiff({cfa_dng(w, h, 12, ramp(std::size_t{w} * h, 12))});
    const auto image = decode_with(file, false);
    ASSERT_TRUE(image) << image.error().message();
    RefuseLargeAllocations refuse(256 * 1024);
    for (std::uint8_t quality : {0, 1, 2}) {
        const auto developed = image->develop(quality);
        ASSERT_FALSE(developed) << int{quality};
        EXPECT_EQ(developed.error().kind(), zorva::base::ErrorKind::TooLarge) << developed.error().message();
    }
    const auto normalized = image->normalized();
    ASSERT_FALSE(normalized);
    EXPECT_EQ(normalized.error().message(), "limit exceeded: not enough memory");
}

TEST(RawCancellation, DevelopingStopsOnTheFlag) {
    const std::uint32_t w = 256, h = 256;
    const auto image = decode_with(write_tiff({cfa_dng(w, h, 12, ramp(std::size_t{w} * h, 12))}), false);
    ASSERT_TRUE(image);
    const zorva::base::CancelFlag cancel{true};
    const auto developed = image->develop(2, &cancel);
    ASSERT_FALSE(developed);
    EXPECT_EQ(developed.error().kind(), zorva::base::ErrorKind::Cancelled);
    EXPECT_EQ(developed.error().message(), "cancelled");
    const zorva::base::CancelFlag clear{false};
    EXPECT_TRUE(image->develop(2, &clear));
}

}  // namespace
