/*
 * Drives a GPU context through upload, dispatch, read-back, the buffer pool, failure records,
 * error scopes and use from several threads. Most cases share one device, so its pool and the
 * process-wide counters and test switches carry over from case to case: a case that measures
 * buffers empties the pool or compares with figures read at its start, and one that flips a switch
 * puts it back. The usual path is `upload` and `buffer`, then `encoder`, `run` and
 * `finish_and_read`. Device failures are left in a record to be checked or taken, while calls with
 * wrong arguments throw `std::logic_error`.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "gpu_fixture.h"
#include "zorva/color/perceptual.h"
#include "zorva/gpu/pool.h"
#include "zorva/gpu/testing.h"

namespace zorva::gpu::ctx {
namespace {

using test::shared_gpu;

// The validation layer must stay silent over every test of the process.
class SilentValidation : public ::testing::Environment {
public:
    // GoogleTest calls this once all tests have run, so a message raised by any of them fails the
    // program even if the test itself passed.
    void TearDown() override { EXPECT_EQ(testing::validation_messages(), 0u) << "validation-layer messages"; }
};
// Initialised before `main`, hence before the tests start. GoogleTest owns the object and deletes
// it; the variable exists just for its initialiser.
[[maybe_unused]] auto* const silent = ::testing::AddGlobalTestEnvironment(new SilentValidation);

// Counts from 1, so no element is zero and a zeroed read-back cannot pass for a result. Floats
// hold whole numbers exactly up to 2^24, well above the 1 << 20 elements of the longest list here.
std::vector<float> iota_floats(std::size_t n) {
    std::vector<float> v(n);
    std::iota(v.begin(), v.end(), 1.0f);
    return v;
}

// Buffers of the given byte sizes given back to an empty pool, oldest first.
void fill_pool(const Gpu& gpu, std::initializer_list<std::size_t> words) {
    gpu.trim(0);
    std::vector<Buf> bufs;
    // All are held at once, so none is served from another one given back. The counts are in
    // four-byte words: 250 makes 1,000 bytes.
    for (auto w : words) bufs.push_back(gpu.buffer(w));
    bufs.clear();
}

TEST(GpuDeviceTest, OpensWithLimitsAndKernels) {
    const auto& gpu = shared_gpu();
    EXPECT_FALSE(gpu.adapter_name().empty());
    EXPECT_EQ(gpu.backend_name(), "vulkan");
    EXPECT_TRUE(gpu.has_kernel("scale"));
    EXPECT_TRUE(gpu.has_kernel("ok_bits"));
    // "probe" names the module, and kernels are looked up by entry.
    EXPECT_FALSE(gpu.has_kernel("probe"));
    EXPECT_GE(gpu.limits().storage_buffers_per_stage, 10u);
    EXPECT_EQ(gpu.storage_limit(), std::min(gpu.limits().storage_binding, gpu.limits().buffer_size));
}

TEST(GpuDeviceTest, DispatchesAndReadsBack) {
    const auto& gpu = shared_gpu();
    clear_failure();
    // The sizes straddle the kernel's 256 invocations per group: 1 and 256 words need one group,
    // 257 need two, 100,000 need 391. Those 391 groups cover 100,096 indices, and the kernel
    // returns early for the ones at or past `n`.
    for (const std::size_t n : {std::size_t{1}, std::size_t{256}, std::size_t{257}, std::size_t{100'000}}) {
        const auto values = iota_floats(n);
        const Buf src = gpu.upload(values);
        const Buf dst = gpu.buffer(n);
        auto enc = gpu.encoder();
        // Parameters are 32-bit words, so the float factor travels as its bits and the kernel
        // turns it back with `uintBitsToFloat`.
        const std::uint32_t params[] = {static_cast<std::uint32_t>(n), std::bit_cast<std::uint32_t>(0.5f)};
        gpu.run(enc, "scale", params, {&src, &dst}, {static_cast<std::uint32_t>((n + 255) / 256), 1, 1});
        const auto got = gpu.finish_and_read<float>(std::move(enc), dst, n);
        ASSERT_EQ(got.size(), n);
        // Exact comparison is right here, because halving a float of this size loses nothing.
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(got[i], values[i] * 0.5f) << n << " at " << i;
    }
    EXPECT_FALSE(failed());
}

// A dispatch naming its features runs, on the software device, the pipeline with those
// switched, made once and kept; without features, or with the full kernels forced, all are on.
TEST(GpuDeviceTest, NamedFeaturesChooseThePipelineOnTheSoftwareDevice) {
    const auto& gpu = shared_gpu();
    // The choice of pipeline by features is made on the software device, so another adapter type
    // would make the cases below meaningless.
    ASSERT_EQ(gpu.adapter_type(), AdapterType::cpu);
    clear_failure();
    struct Case {
        std::vector<std::uint32_t> features;
        bool full;
        std::vector<float> want;
    };
    // {0, 1} comes twice, so that its second run can meet the pipeline kept from the first. The
    // last case names {0, 0} but forces the full kernels, and so wants {1, 1}.
    const Case cases[] = {
        {{}, false, {1, 1}},    {{1, 1}, false, {1, 1}}, {{0, 1}, false, {0, 1}}, {{1, 0}, false, {1, 0}},
        {{0, 0}, false, {0, 0}}, {{0, 1}, false, {0, 1}}, {{0, 0}, true, {1, 1}},
    };
    // Puts the switch back on every way out, an exception included, since the shared device serves
    // later tests.
    struct FullBack {
        ~FullBack() { testing::run_full_kernels(false); }
    } full_back;
    const std::uint32_t params[] = {0};
    for (const auto& c : cases) {
        testing::run_full_kernels(c.full);
        const Buf dst = gpu.buffer(2);
        auto enc = gpu.encoder();
        // The null stands in the place of `src`, which this kernel does not read. The features
        // follow the order of the module's list, FIRST and then SECOND.
        gpu.run(enc, "switches", params, {nullptr, &dst}, {1, 1, 1}, c.features);
        EXPECT_EQ(gpu.finish_and_read<float>(std::move(enc), dst, 2), c.want)
            << fmt::format("{}{}", c.features, c.full ? " (full)" : "");
    }
    EXPECT_FALSE(failed());
    const Buf dst = gpu.buffer(2);
    auto enc = gpu.encoder();
    const std::uint32_t one[] = {1};
    // One flag for a module with two features throws at once and is not left as a failure record.
    EXPECT_THROW(gpu.run(enc, "switches", params, {nullptr, &dst}, {1, 1, 1}, one), std::logic_error);
}

// A device takes the words an earlier one kept; a file short of its last word, or one of
// another text under the same name, is compiled again and written whole.
TEST(GpuDeviceTest, KeptKernelsAreReadAgainAndABrokenFileIsCompiledOver) {
    namespace fs = std::filesystem;
    // A folder of its own, so the damage done below does not touch the files the other tests'
    // devices share.
    const fs::path folder = fs::path(::testing::TempDir()) / fmt::format("zorva_kept_kernels_{}", ::getpid());
    fs::remove_all(folder);
    testing::keep_kernels_in(folder);
    // Runs on an early return from an ASSERT too, and points the process back at the shared folder
    // before the private one is removed.
    struct Back {
        fs::path folder;
        ~Back() {
            testing::keep_kernels_in(test::kept_kernels_folder());
            fs::remove_all(folder);
        }
    } back{folder};
    const auto contents = [&] {
        // Sorted by file name, so the two files damaged below are picked in a fixed order, and a
        // whole folder can be compared with `==`.
        std::map<std::string, std::string> out;
        for (const auto& f : fs::directory_iterator(folder)) {
            std::ifstream in(f.path(), std::ios::binary);
            out[f.path().filename().string()] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        }
        return out;
    };
    // Shows that the kernels work, and not merely that they loaded: 300 words need a second group
    // of 256.
    const auto scaled = [](const Gpu& gpu) {
        const Buf src = gpu.upload(iota_floats(300));
        const Buf dst = gpu.buffer(300);
        auto enc = gpu.encoder();
        const std::uint32_t params[] = {300, std::bit_cast<std::uint32_t>(0.5f)};
        gpu.run(enc, "scale", params, {&src, &dst}, {2, 1, 1});
        return gpu.finish_and_read<float>(std::move(enc), dst, 300);
    };
    std::vector<float> want = iota_floats(300);
    for (float& v : want) v *= 0.5f;
    clear_failure();
    {
        auto first = test::open_gpu();
        ASSERT_TRUE(first) << first.error();
        EXPECT_EQ(scaled(*first), want);
    }
    const auto kept = contents();
    // One file for each of the module's four entries.
    ASSERT_EQ(kept.size(), test::probe_module().entries.size());
    auto it = kept.begin();
    // Cuts off the last four-byte word of the first file.
    fs::resize_file(folder / it->first, it->second.size() - 4);
    ++it;
    std::string other = it->second;
    // The second file keeps its length and loses one bit of its key, so its size cannot give it
    // away.
    other[16] ^= 1;  // the key's first byte
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // the second device opens.
    std::ofstream(folder / it->first, std::ios::binary | std::ios::trunc) << other;
    {
        auto second = test::open_gpu();
        ASSERT_TRUE(second) << second.error();
        EXPECT_EQ(scaled(*second), want);
        EXPECT_TRUE(second->has_kernel("ok_bits"));
    }
    // Byte for byte the same as after the first device: both damaged files were replaced and the
    // other two still match.
    EXPECT_EQ(contents(), kept);
    EXPECT_FALSE(failed());
}

// As on a discrete GPU: nothing mapped, every upload and read-back a recorded copy.
TEST(GpuDeviceTest, DispatchesAndReadsBackThroughStagingCopies) {
    const auto& gpu = shared_gpu();
    clear_failure();
    // The pool is emptied before the switch and again after the reset, so that no buffer made in
    // one mode is reused in the other.
    gpu.trim(0);
    testing::force_staging(true);
    // 70,000 words are 280,000 bytes in 274 groups; 3 words are 12 bytes in one.
    for (const std::size_t n : {std::size_t{3}, std::size_t{70'000}}) {
        const auto values = iota_floats(n);
        const Buf src = gpu.upload(values);
        const Buf dst = gpu.buffer(n);
        auto enc = gpu.encoder();
        const std::uint32_t params[] = {static_cast<std::uint32_t>(n), std::bit_cast<std::uint32_t>(-2.0f)};
        gpu.run(enc, "scale", params, {&src, &dst}, {static_cast<std::uint32_t>((n + 255) / 256), 1, 1});
        const auto got = gpu.finish_and_read<float>(std::move(enc), dst, n);
        ASSERT_EQ(got.size(), n);
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(got[i], values[i] * -2.0f) << n << " at " << i;
    }
    testing::reset();
    gpu.trim(0);
    EXPECT_FALSE(failed());
}

TEST(GpuDeviceTest, ReadsBackAsTriplesAndPixels) {
    const auto& gpu = shared_gpu();
    clear_failure();
    // The first three words are the bits of 1.0, 2.0 and 3.0. The next two hold one pixel each,
    // lowest byte first: 0x04030201 reads as {1, 2, 3, 4}.
    const std::vector<std::uint32_t> words = {0x3f800000u, 0x40000000u, 0x40400000u, 0x04030201u, 0x08070605u, 0u};
    const Buf b = gpu.upload(words);
    // The count is in words, not elements: six words make two triples, while five words below make
    // five pixels.
    const auto rgb = gpu.finish_and_read<Rgb>(gpu.encoder(), b, 6);
    ASSERT_EQ(rgb.size(), 2u);
    EXPECT_EQ(rgb[0], (Rgb{1.0f, 2.0f, 3.0f}));
    const auto px = gpu.finish_and_read<Rgba8>(gpu.encoder(), b, 5);
    ASSERT_EQ(px.size(), 5u);
    EXPECT_EQ(px[3], (Rgba8{1, 2, 3, 4}));
    EXPECT_EQ(px[4], (Rgba8{5, 6, 7, 8}));
    // Four words do not divide into triples.
    EXPECT_THROW(gpu.finish_and_read<Rgb>(gpu.encoder(), b, 4), std::logic_error);
    // Seven words are more than the six the buffer holds.
    EXPECT_THROW(gpu.finish_and_read<float>(gpu.encoder(), b, 7), std::logic_error);
}

// The kernels see the colour library's matrices bit for bit.
TEST(GpuDeviceTest, KernelsSeeExactOkLabBits) {
    const auto& gpu = shared_gpu();
    clear_failure();
    // Four matrices of nine floats, row by row, in the order the kernel picks them. Index 22 is
    // matrix 22 / 9 = 2, row (22 % 9) / 3 = 1, column 22 % 3 = 1, that is OK_TO_LAB[1][1].
    // `oklab_matrices` has to list them in the same order.
    const Buf out = gpu.buffer(36);
    auto enc = gpu.encoder();
    gpu.run(enc, "ok_bits", {}, {nullptr, &out}, groups2(36, 1, {64, 4}));
    const auto got = gpu.finish_and_read<float>(std::move(enc), out, 36);
    const auto want = color::oklab_matrices();
    // Bits are compared because `==` on floats would take 0.0 and -0.0 for equal.
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i])) << i;
}

// Dropping a context whose submitted work has not finished waits for it before its pipelines
// and buffers go (the validation layer would name any use after destruction).
TEST(GpuDeviceTest, ClosesWithWorkInFlight) {
    // Read beforehand, so that messages from earlier tests do not count against this one.
    const auto messages = testing::validation_messages();
    const auto before = counters().allocated;
    {
        auto gpu = test::open_gpu();
        ASSERT_TRUE(gpu) << gpu.error();
        // Eight passes over 4 MiB give the device enough to do that the scope is likely to end
        // first. `n` is a compile-time constant and a multiple of 256, so `n / 256` needs neither
        // rounding up nor a cast in the braces.
        const std::size_t n = 1 << 20;
        const Buf src = gpu->upload(iota_floats(n));
        const Buf dst = gpu->buffer(n);
        auto enc = gpu->encoder();
        const std::uint32_t params[] = {static_cast<std::uint32_t>(n), std::bit_cast<std::uint32_t>(1.5f)};
        for (int i = 0; i < 8; ++i) gpu->run(enc, "scale", params, {&src, &dst}, {n / 256, 1, 1});
        std::vector<CommandBuffer> work;
        work.push_back(enc.finish());
        // Nothing waits after this. Locals go in reverse order, so `dst` and `src` are given back
        // first and the context closes last, with their work possibly still running.
        gpu->submit(std::move(work));
    }
    EXPECT_EQ(testing::validation_messages(), messages);
    // Closing also frees what lay in the context's pool, not just the live buffers.
    EXPECT_EQ(counters().allocated, before);
}

// Every parameter word reaches its kernel at its index, in the uniform block and in the storage
// buffer a device with small uniform bindings keeps; a block larger than any kernel's is
// refused without a dispatch.
TEST(GpuDeviceTest, ParameterWordsReachTheKernelInEitherBinding) {
    clear_failure();
    // The switch matters while a device is being opened. It is reset straight afterwards and
    // before `shared_gpu()` below, so the shared device keeps the uniform binding even if this
    // test is the first to make it.
    testing::force_storage_params(true);
    auto storage = test::open_gpu();
    testing::reset();
    ASSERT_TRUE(storage) << storage.error();
    const std::pair<const char*, const Gpu*> devices[] = {{"uniform", &shared_gpu()}, {"storage", &*storage}};
    for (const auto& [binding, gpu] : devices) {
        for (const std::uint32_t n : {1u, 2u, 218u, kernels::PARAM_WORDS}) {
            std::vector<std::uint32_t> words(n);
            // The kernel reads its word count from P[0], so the first word has to be `n` itself.
            words[0] = n;
            // The product wraps modulo 2^32. The multiplier is odd, so different indices give
            // different words and a word that lands at the wrong index shows.
            for (std::uint32_t i = 1; i < n; ++i) words[i] = 0x9E3779B9u * i;
            const Buf dst = gpu->buffer(n);
            auto enc = gpu->encoder();
            gpu->run(enc, "params_back", words, {nullptr, &dst}, {1, 1, 1});
            const auto got = gpu->finish_and_read<float>(std::move(enc), dst, n);
            // Compared as bits: an arbitrary word may spell a NaN, which is unequal even to
            // itself.
            for (std::uint32_t i = 0; i < n; ++i)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), words[i]) << binding << ", " << n << " words, at " << i;
        }
        const Buf src = gpu->upload(iota_floats(300));
        const Buf dst = gpu->buffer(300);
        auto enc = gpu->encoder();
        const std::uint32_t params[] = {300, std::bit_cast<std::uint32_t>(3.0f)};
        gpu->run(enc, "scale", params, {&src, &dst}, {2, 1, 1});
        const auto scaled = gpu->finish_and_read<float>(std::move(enc), dst, 300);
        for (std::size_t i = 0; i < 300; ++i) ASSERT_EQ(scaled[i], 3.0f * float(i + 1)) << binding << " at " << i;
        EXPECT_FALSE(failed()) << binding;

        testing::count_dispatches(true);
        const auto before = testing::dispatches("params_back");
        // 257 words, one above the limit.
        const std::vector<std::uint32_t> too_many(kernels::PARAM_WORDS + 1, 1u);
        auto refused = gpu->encoder();
        gpu->run(refused, "params_back", too_many, {nullptr, &dst}, {1, 1, 1});
        EXPECT_EQ(testing::dispatches("params_back"), before) << binding;
        testing::count_dispatches(false);
        // Taking the failure also clears it. Left in place, it would stop this thread's dispatches
        // on the next device in the loop.
        EXPECT_EQ(take_failure(), (Failure{"kernel params_back: 257 parameter words, at most 256", FailureKind::Fatal}))
            << binding;
    }
}

// The length stays 0 as asked, but one word is allocated, since Vulkan does not allow a buffer of
// size zero.
TEST(GpuDeviceTest, ZeroWordsAreFourBytes) {
    const auto& gpu = shared_gpu();
    gpu.trim(0);
    const Buf b = gpu.buffer(0);
    EXPECT_EQ(b.len(), 0u);
    EXPECT_EQ(b.bytes(), 4u);
}

TEST(GpuPoolTest, ReusesBuffersAtMostAQuarterLarger) {
    const auto& gpu = shared_gpu();
    struct Case {
        std::size_t words;
        bool reused;
    };
    // A pooled buffer serves if it is no smaller than the request and at most a quarter larger.
    // For 1,000 bytes, 200 words (800 bytes) reach exactly 1,000, 199 words (796) reach just 995,
    // and 251 words (1,004) do not fit.
    const Case cases[] = {{250, true}, {200, true}, {199, false}, {251, false}};
    for (const auto& c : cases) {
        fill_pool(gpu, {250});  // 1,000 bytes
        const Buf b = gpu.buffer(c.words);
        EXPECT_EQ(b.bytes() == 1000, c.reused) << c.words << " words";
        // Needed beside the size check: a new buffer of 250 words would have 1,000 bytes as well,
        // and the pool's count tells the two apart.
        EXPECT_EQ(gpu.pooled().second, c.reused ? 0u : 1u) << c.words << " words";
    }
}

TEST(GpuPoolTest, TakesTheSmallestFitEarliestFirst) {
    const auto& gpu = shared_gpu();
    gpu.trim(0);
    // Pooled in this order: 1,200, then two of 1,100 bytes; mark the first 1,100 by its contents.
    Buf a = gpu.buffer(300), b = gpu.upload(std::vector<float>(275, 7.0f)), c = gpu.buffer(275);
    // Moving each buffer into a temporary gives it back at once and in list order, where the end
    // of the scope would reverse it.
    for (Buf* gone : {&a, &b, &c}) Buf(std::move(*gone));
    ASSERT_EQ(gpu.pooled(), (std::pair<std::uint64_t, std::size_t>{3400, 3}));
    // 1,000 bytes accept up to 1,250, so all three fit and the smaller size wins.
    const Buf got = gpu.buffer(250);
    EXPECT_EQ(got.bytes(), 1100u);
    // Pooled buffers keep their contents, so the 7 identifies `b`, the earlier of the two equal
    // ones.
    const auto back = gpu.finish_and_read<float>(gpu.encoder(), got, 1);
    EXPECT_EQ(back[0], 7.0f);
}

TEST(GpuPoolTest, TrimsOldestFirst) {
    const auto& gpu = shared_gpu();
    fill_pool(gpu, {100, 200, 300});  // A 400, B 800, C 1,200 bytes
    // 2,400 bytes are pooled. Dropping A leaves 2,000, which is within 2,100, so trimming stops
    // there; the next call drops B and leaves 1,200.
    gpu.trim(2100);
    EXPECT_EQ(gpu.pooled(), (std::pair<std::uint64_t, std::size_t>{2000, 2}));
    gpu.trim(1500);
    EXPECT_EQ(gpu.pooled(), (std::pair<std::uint64_t, std::size_t>{1200, 1}));
    const Buf c = gpu.buffer(300);
    EXPECT_EQ(gpu.pooled().second, 0u) << "the one left is C";
}

TEST(GpuPoolTest, BuffersGivenBackInARenderWaitForTheSubmit) {
    const auto& gpu = shared_gpu();
    gpu.trim(0);
    const auto before = counters();
    {
        RenderScope render(gpu);
        { Buf dropped = gpu.buffer(1000); }
        // Inside a render the 1,000 words count as retired, not pooled, because commands not yet
        // submitted may still use them.
        EXPECT_EQ(counters().retired, before.retired + 4000);
        const Buf fresh = gpu.buffer(1000);
        EXPECT_EQ(gpu.pooled().second, 0u);
        EXPECT_EQ(counters().allocated, before.allocated + 8000) << "not the retired one";
        std::vector<CommandBuffer> none;
        // The encoder recorded nothing, yet submitting it is enough to move the retired buffer to
        // the pool.
        none.push_back(gpu.encoder().finish());
        gpu.submit(std::move(none));
        EXPECT_EQ(counters().retired, before.retired);
        EXPECT_EQ(gpu.pooled().second, 1u);
    }
    // `fresh` is declared after `render` and so goes first: it is retired while the scope is open,
    // and the scope's end then pools it.
    EXPECT_EQ(gpu.pooled().second, 2u) << "the one dropped at the scope's end";
    {
        RenderScope outer(gpu);
        {
            RenderScope inner(gpu);
            { Buf dropped = gpu.buffer(10); }
        }
        // Nested scopes hold buffers until the outermost one ends. The 40-byte buffer is new, as
        // the two pooled ones of 4,000 bytes are far too large for it, which is why the count then
        // reaches three.
        EXPECT_EQ(gpu.pooled().second, 2u) << "an inner scope's end recycles nothing";
    }
    EXPECT_EQ(gpu.pooled().second, 3u) << "the outer scope's end recycles";
}

TEST(GpuPoolTest, TooLargeGivesAUsablePlaceholder) {
    const auto& gpu = shared_gpu();
    clear_failure();
    const std::uint64_t limit = gpu.storage_limit();
    // One word above the limit.
    const std::size_t words = limit / 4 + 1;
    const Buf b = gpu.buffer(words);
    // The buffer reports the length asked for although just 16 bytes stand behind it, so `len()`
    // does not show that the request failed; the failure record does.
    EXPECT_EQ(b.len(), words);
    EXPECT_EQ(b.bytes(), 16u);
    // Has to be taken before the dispatch below, which a standing record would stop.
    const auto f = take_failure();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind, FailureKind::TooLarge);
    // The size is rounded up to whole MiB and the limit down, so a request one word too long does
    // not read as equal to the limit.
    EXPECT_EQ(f->message, fmt::format("a {} MiB buffer exceeds the device's {} MiB storage-buffer limit",
                                      (4 * std::uint64_t(words) + (1 << 20) - 1) >> 20, limit >> 20));
    // Still bindable.
    const Buf src = gpu.upload(std::vector<float>{2.0f});
    auto enc = gpu.encoder();
    const std::uint32_t params[] = {1, std::bit_cast<std::uint32_t>(3.0f)};
    gpu.run(enc, "scale", params, {&src, &b}, {1, 1, 1});
    // One word is written and read, which lies within the placeholder's 16 bytes: 2 * 3 = 6.
    EXPECT_EQ(gpu.finish_and_read<float>(std::move(enc), b, 1)[0], 6.0f);
    EXPECT_FALSE(failed());
}

TEST(GpuPoolTest, CountsAtRest) {
    const auto& gpu = shared_gpu();
    gpu.trim(0);
    const auto base = counters();
    {
        std::vector<Buf> live;
        for (std::size_t w : {10, 1000, 5000}) live.push_back(gpu.buffer(w));
        live.push_back(gpu.upload(iota_floats(77)));
        const auto c = counters();
        // 6,087 words, 24,348 bytes, all live, with nothing in the pool.
        EXPECT_EQ(c.allocated - base.allocated, 4 * (10 + 1000 + 5000 + 77u));
        // Drops the buffers of 5,000 and 77 words into the pool. `allocated` still counts them, so
        // it equals the pooled bytes plus the 4,040 bytes of the two left.
        live.resize(2);
        const auto d = counters();
        EXPECT_EQ(d.allocated, base.allocated + d.pooled - base.pooled + 4 * (10 + 1000u));
    }
    const auto figures = gpu::memory();
    EXPECT_EQ(figures.allocated, counters().allocated);
    gpu.trim(0);
    EXPECT_EQ(counters().allocated, base.allocated);
    EXPECT_EQ(counters().pooled, 0u);
}

TEST(GpuRunTest, UnknownKernelStopsTheThreadsDeviceWork) {
    const auto& gpu = shared_gpu();
    clear_failure();
    testing::count_dispatches(true);
    const auto before = testing::dispatches("scale");
    const Buf src = gpu.upload(iota_floats(4));
    // Filled with 9, so the zeros read below must come from the stopped read-back and not from the
    // buffer.
    const Buf dst = gpu.upload(std::vector<float>(4, 9.0f));
    auto enc = gpu.encoder();
    const std::uint32_t params[] = {4, std::bit_cast<std::uint32_t>(2.0f)};
    gpu.run(enc, "x", params, {&src, &dst}, {1, 1, 1});
    // A valid dispatch, skipped because the unknown name before it left a failure on this thread.
    gpu.run(enc, "scale", params, {&src, &dst}, {1, 1, 1});
    EXPECT_EQ(testing::dispatches("scale"), before);
    const auto got = gpu.finish_and_read<float>(std::move(enc), dst, 4);
    EXPECT_EQ(got, std::vector<float>(4, 0.0f));
    EXPECT_EQ(take_failure(), (Failure{"unknown kernel x", FailureKind::Fatal}));
    // With the record taken, the same dispatch runs.
    auto again = gpu.encoder();
    gpu.run(again, "scale", params, {&src, &dst}, {1, 1, 1});
    EXPECT_EQ(testing::dispatches("scale"), before + 1);
    EXPECT_EQ(gpu.finish_and_read<float>(std::move(again), dst, 4), (std::vector<float>{2, 4, 6, 8}));
    testing::count_dispatches(false);
    EXPECT_THROW(gpu.run(again, "scale", params, {&src}, {1, 1, 1}), std::logic_error);
}

TEST(GpuRunTest, WithheldMapResultGivesZerosOfTheRightLength) {
    const auto& gpu = shared_gpu();
    clear_failure();
    // The second wait is the one this test runs into, and its 50 ms appear in the message; the
    // first stays long so that it does not end the test early.
    testing::set_waits(std::chrono::milliseconds(60'000), std::chrono::milliseconds(50));
    testing::withhold_map_result(true);
    const Buf b = gpu.upload(iota_floats(9));
    const auto got = gpu.finish_and_read<Rgb>(gpu.encoder(), b, 9);
    // Reset ahead of the checks, so the shared device works normally again whatever they find.
    testing::reset();
    // Nine words make three triples, so callers can index the result even after a failure.
    EXPECT_EQ(got, std::vector<Rgb>(3, Rgb{0, 0, 0}));
    EXPECT_EQ(take_failure(), (Failure{"readback failed: map callback: no result within 50 ms", FailureKind::Fatal}));
}

TEST(GpuRunTest, ErrorScopesRankOutOfMemoryFirst) {
    const auto& gpu = shared_gpu();
    struct Case {
        const char* name;
        bool oom, validation, internal;
        std::optional<std::pair<std::string, FailureKind>> want;
    };
    const Case cases[] = {
        {"none", false, false, false, std::nullopt},
        {"validation", false, true, false, std::pair{std::string("device error: v"), FailureKind::Fatal}},
        {"internal_over_validation", false, true, true, std::pair{std::string("device error: i"), FailureKind::Fatal}},
        {"oom_over_all", true, true, true,
         std::pair{std::string("out of device memory: vkAllocateMemory: VK_ERROR_OUT_OF_DEVICE_MEMORY"),
                   FailureKind::OutOfMemory}},
    };
    for (const auto& c : cases) {
        clear_failure();
        // While the scopes are open, device errors are gathered for `pop` and do not mark the GPU
        // as broken.
        auto scopes = ErrorScopes::push(gpu);
        if (c.validation) {
            testing::inject_validation_error("v");
            // An injected error waits for the next device call, so each injection is followed by
            // one.
            const Buf b = gpu.upload(iota_floats(2));
        }
        if (c.internal) {
            testing::inject_internal_error("i");
            const Buf b = gpu.upload(iota_floats(2));
        }
        // Injected last but ranked first, which shows that the kind of error decides and not the
        // order of arrival.
        if (c.oom) {
            testing::inject_out_of_memory();
            const Buf b = gpu.buffer(1 << 20);
            // Zero bytes, unlike the 16-byte placeholder given for a request above the limit.
            EXPECT_EQ(b.bytes(), 0u) << c.name;
        }
        EXPECT_EQ(scopes.pop(), c.want) << c.name;
        testing::reset();
    }
}

TEST(GpuThreadsTest, EightThreadsUploadDispatchAndReadBack) {
    const auto& gpu = shared_gpu();
    gpu.trim(0);
    const auto base = counters();
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                RenderScope render(gpu);
                // Between 1,000 and 1,278 words, different for each thread and round yet close in
                // size, so a buffer one thread gives back can serve another. One handed to two
                // threads at once would spoil the values.
                const std::size_t n = 1000 + 37 * t + round;
                const auto values = iota_floats(n);
                const Buf src = gpu.upload(values);
                Buf mid = gpu.buffer(n);
                const Buf dst = gpu.buffer(n);
                auto enc = gpu.encoder();
                const std::uint32_t params[] = {static_cast<std::uint32_t>(n), std::bit_cast<std::uint32_t>(2.0f)};
                gpu.run(enc, "scale", params, {&src, &mid}, {static_cast<std::uint32_t>((n + 255) / 256), 1, 1});
                // Reads what the dispatch before it wrote, in the same encoder, so the two have to
                // run in order. Doubling twice is exact, hence the factor of 4 below.
                gpu.run(enc, "scale", params, {&mid, &dst}, {static_cast<std::uint32_t>((n + 255) / 256), 1, 1});
                const auto got = gpu.finish_and_read<float>(std::move(enc), dst, n);
                for (std::size_t i = 0; i < n; ++i)
                    if (got[i] != values[i] * 4.0f) {
                        // Mismatches are counted here and judged on the main thread; the break
                        // makes a bad round add one, not one per element.
                        ++wrong;
                        break;
                    }
                // Failure records belong to a thread, so the check has to be made on the thread
                // that did the work.
                if (failed()) ++wrong;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    const auto c = counters();
    // Every render scope has ended, so nothing more is retired than at the start.
    EXPECT_EQ(c.retired, base.retired);
    EXPECT_EQ(c.allocated - base.allocated, c.pooled - base.pooled) << "at rest every byte is pooled";
    gpu.trim(0);
    EXPECT_EQ(counters().allocated, base.allocated);
}

}  // namespace
}  // namespace zorva::gpu::ctx
