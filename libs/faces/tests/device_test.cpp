// Devices through scripted accelerators: a device that declines stays attached, one that
// fails or gives an unusable result is detached and the CPU's result comes back, and
// attach_checked keeps a device only when it matches the CPU and is strictly faster (on an
// injected clock). Also many threads on one network while the device comes and goes.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <regex>
#include <thread>

#include "cpu_program.h"
#include "in_child.h"
#include "net_files.h"

namespace {

using namespace zorva_faces_test;
using graph::Attr;
using net::Tensor;

// What the scripted device answers.
enum class Answer { decline, correct, fail, one_short, nan, one_item_short, one_item_more, off_by };

class Scripted : public net::Accelerator {
public:
    Answer conv_answer = Answer::decline, program_answer = Answer::decline;
    float off_by = 0;  // added to the first value with Answer::off_by
    std::atomic<int> convs = 0, programs = 0;

    std::string device() const override { return "scripted"; }

    net::ConvAnswer conv(const net::ConvJob& job) override {
        ++convs;
        switch (conv_answer) {
        case Answer::decline: return net::Declined{};
        case Answer::fail: return net::DeviceFailure{"the device broke"};
        default: break;
        }
        std::vector<float> values = cpu_program_detail::conv(job, job.input);
        if (conv_answer == Answer::one_short) values.pop_back();
        return values;
    }

    net::ProgramAnswer run_program(const program::Program& p, std::span<const std::span<const float>> inputs) override {
        ++programs;
        if (program_answer == Answer::decline) return net::Declined{};
        if (program_answer == Answer::fail) return net::DeviceFailure{"the device broke"};
        net::BatchValues out;
        for (const auto input : inputs) {
            ProgramRun r = run_program_on_cpu(p, input);
            if (!r.fault.empty()) return net::DeviceFailure{r.fault};
            out.push_back(std::move(r.outputs));
        }
        if (program_answer == Answer::nan) out.back().front().front() = std::numeric_limits<float>::quiet_NaN();
        if (program_answer == Answer::one_short) out.back().front().pop_back();
        if (program_answer == Answer::one_item_short) out.pop_back();
        if (program_answer == Answer::one_item_more) out.push_back(out.back());
        if (program_answer == Answer::off_by) out.front().front().front() += off_by;
        return out;
    }
};

// A convolution (large enough to be offered alone) and an activation.
net::Net conv_net() {
    return net_of(graph_of({{"Conv", {"x", "w", "b"}, {"c"}, {{"pads", Attr(std::vector<std::int64_t>{1, 1, 1, 1})}}},
                            {"Relu", {"c"}, {"y"}, {}}},
                           {{"w", values({4, 2, 3, 3}, std::vector<float>(72, 0.125f))}, {"b", values({4}, {0, 1, -1, 2})}},
                           {"y"}));
}

Tensor input(unsigned seed = 1) { return noise({1, 2, 6, 5}, seed); }

std::vector<float> cpu_values(const net::Net& n, const Tensor& x) {
    auto y = n.run_one(x.clone());
    EXPECT_TRUE(y.has_value());
    return y->front().second.data();
}

void attach(const net::Net& n, const std::shared_ptr<Scripted>& d) {
    const auto ok = n.attach_checked(d, input(), false, 0.001f);
    ASSERT_TRUE(ok.has_value()) << ok.error().message();
    ASSERT_EQ(n.attached(), d);
}

TEST(Devices, DecliningStaysAttachedFailingOrUnusableDetachesAndTheCpuAnswers) {
    struct Case {
        const char* name;
        Answer conv, program;
        bool batch;      // run_batch of three inputs, else run_one
        bool attached;   // after the run
    } const table[] = {
        {"conv declines", Answer::decline, Answer::decline, false, true},
        {"conv answers", Answer::correct, Answer::decline, false, true},
        {"conv fails", Answer::fail, Answer::decline, false, false},
        {"conv gives one value too few", Answer::one_short, Answer::decline, false, false},
        {"program declines (convs still offered)", Answer::decline, Answer::decline, true, true},
        {"program answers", Answer::decline, Answer::correct, true, true},
        {"program fails", Answer::decline, Answer::fail, true, false},
        {"a NaN in the program's result", Answer::decline, Answer::nan, true, false},
        {"a value list one short", Answer::decline, Answer::one_short, true, false},
        {"one batch item too few", Answer::decline, Answer::one_item_short, true, false},
        {"one batch item too many", Answer::decline, Answer::one_item_more, true, false},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        const net::Net n = conv_net();
        auto d = std::make_shared<Scripted>();
        attach(n, d);
        d->conv_answer = c.conv;
        d->program_answer = c.program;
        d->convs = d->programs = 0;
        if (c.batch) {
            std::vector<Tensor> xs;
            for (unsigned s = 1; s <= 3; ++s) xs.push_back(input(s));
            const auto y = n.run_batch(std::move(xs));
            ASSERT_TRUE(y.has_value()) << y.error().message();
            ASSERT_EQ(y->size(), 3u);
            for (unsigned s = 1; s <= 3; ++s) expect_close((*y)[s - 1].front().second.data(), cpu_values(n, input(s)), false);
            EXPECT_EQ(d->programs, 1) << "the batch goes to the device in one call";
        } else {
            const auto y = n.run_one(input());
            ASSERT_TRUE(y.has_value()) << y.error().message();
            expect_close(y->front().second.data(), cpu_values(net_of(conv_net().graph()), input()), false);
            EXPECT_EQ(d->convs, 1);
        }
        EXPECT_EQ(n.attached() != nullptr, c.attached);
    }
}

TEST(Devices, BatchesThatCannotGoToTheDevice) {
    const net::Net n = conv_net();
    auto d = std::make_shared<Scripted>();
    attach(n, d);
    d->program_answer = Answer::correct;
    d->programs = d->convs = 0;
    // Nothing to run: nothing reaches the device.
    const auto none = n.run_batch({});
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(d->programs + d->convs, 0);
    // Two shapes: the CPU runs the batch, convolutions may still go to the device one by one.
    std::vector<Tensor> mixed;
    mixed.push_back(input());
    mixed.push_back(noise({1, 2, 4, 4}, 2));
    const auto y = n.run_batch(std::move(mixed));
    ASSERT_TRUE(y.has_value());
    EXPECT_EQ(d->programs, 0);
    EXPECT_EQ(d->convs, 2);
    EXPECT_EQ(n.attached(), d);
    // A bad input is refused before the device sees it.
    std::vector<Tensor> bad;
    bad.push_back(input());
    bad.back().data().pop_back();
    const auto refused = n.run_batch(std::move(bad));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "the model does not fit together: invalid tensor size or non-finite values");
    EXPECT_EQ(d->programs, 0);
}

// A clock that gives the CPU run and the device's timing run the durations asked for.
net::Clock two_runs(std::chrono::milliseconds cpu, std::chrono::microseconds device) {
    auto calls = std::make_shared<int>(0);
    return [=] {
        const std::chrono::steady_clock::time_point t0{};
        switch ((*calls)++) {
        case 0: return t0;
        case 1: return t0 + cpu;
        case 2: return t0 + std::chrono::seconds(10);
        default: return t0 + std::chrono::seconds(10) + device;
        }
    };
}

TEST(Devices, AttachCheckedKeepsOnlyAMatchingStrictlyFasterDevice) {
    // Relu of [1, 2, 4, 8]: the CPU's largest value is 8, so with a tolerance of 0.25 the
    // device may be off by exactly 2.
    const auto relu = [] { return net_of(graph_of({{"Relu", {"x"}, {"y"}, {}}}, {}, {"y"})); };
    const Tensor x = tensor({1, 4}, {1, 2, 4, 8});
    using std::chrono::microseconds;
    using std::chrono::milliseconds;
    struct Case {
        const char* name;
        Answer program;
        float off_by;
        milliseconds cpu;
        microseconds device;
        std::string error;  // empty: attached
    } const table[] = {
        {"off by exactly the tolerance", Answer::off_by, 2.0f, milliseconds(10), microseconds(9999), ""},
        {"off by more", Answer::off_by, 2.5f, milliseconds(10), microseconds(1),
         "the device's `y` differs from the CPU's by 2.50e0 (of 8.00e0)"},
        {"as fast as the CPU", Answer::correct, 0, milliseconds(10), microseconds(10000),
         "the device is not faster for this model (10 ms against 10 ms on the CPU)"},
        {"failing on the test input", Answer::fail, 0, milliseconds(10), microseconds(1), "the device failed on the test input"},
        {"a result it cannot use", Answer::one_item_short, 0, milliseconds(10), microseconds(1),
         "the device failed on the test input"},
        {"declining (the CPU runs, just as fast)", Answer::decline, 0, milliseconds(7), microseconds(7000),
         "the device is not faster for this model (7 ms against 7 ms on the CPU)"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        const net::Net n = relu();
        auto d = std::make_shared<Scripted>();
        d->program_answer = c.program;
        d->off_by = c.off_by;
        const auto r = n.attach_checked(d, x, true, 0.25f, two_runs(c.cpu, c.device));
        if (c.error.empty()) {
            EXPECT_TRUE(r.has_value()) << r.error().message();
            EXPECT_EQ(n.attached(), d);
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().message(), c.error);
            EXPECT_EQ(n.attached(), nullptr);
        }
    }
    // An input the network refuses: nothing is attached, and the text is the run's.
    const net::Net n = relu();
    const auto r = n.attach_checked(std::make_shared<Scripted>(), tensor({2}, {1, 2}), false, 0.25f);
    EXPECT_TRUE(r.has_value());  // Relu takes any shape
    const net::Net pool = net_of(graph_of({{"GlobalAveragePool", {"x"}, {"y"}, {}}}, {}, {"y"}));
    const auto refused = pool.attach_checked(std::make_shared<Scripted>(), tensor({2}, {1, 2}), false, 0.25f);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "the model does not fit together: a spatial operator needs [1,C,H,W]");
    EXPECT_EQ(pool.attached(), nullptr);
}

TEST(Devices, TheBatchProfileLine) {
    const std::string got = zorva_test::in_child([](std::string& out) {
        setenv("ZORVA_PROFILE", "", 1);
        std::FILE* file = std::tmpfile();
        fflush(stderr);
        dup2(fileno(file), 2);
        const net::Net n = conv_net();
        auto d = std::make_shared<Scripted>();
        if (!n.attach_checked(d, input(), false, 0.001f)) return;
        d->program_answer = Answer::nan;  // printed whether or not the result is usable
        std::vector<Tensor> xs;
        xs.push_back(input(1));
        xs.push_back(input(2));
        fflush(stderr);
        std::rewind(file);
        ftruncate(fileno(file), 0);
        (void)n.run_batch(std::move(xs));
        fflush(stderr);
        std::rewind(file);
        char buffer[4096];
        for (std::size_t k; (k = std::fread(buffer, 1, sizeof buffer, file)) > 0;) out.append(buffer, k);
    });
    // The unusable result's line, then the CPU's layers for both inputs.
    EXPECT_TRUE(std::regex_search(got, std::regex("^\\[faces-gpu\\] 2 steps x 2: [0-9]+\\.[0-9]{3} ms\n"
                                                  "\\[faces-cpu\\] layer 0 Conv \\[1, 4, 6, 5\\]: ")))
        << got;
}

TEST(Devices, EightThreadsRunOneNetworkWhileTheDeviceComesAndGoes) {
    const net::Net n = conv_net();
    const std::vector<float> want = cpu_values(n, input());
    std::atomic<bool> stop = false;
    std::atomic<int> wrong = 0, runs = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            while (!stop) {
                // Batches of two (a program on the device) and single runs (convolutions).
                std::vector<Tensor> xs;
                xs.push_back(input());
                if (++runs % 2) xs.push_back(input());
                const auto y = n.run_batch(std::move(xs));
                if (!y) {
                    ++wrong;
                    continue;
                }
                for (const auto& item : *y) {
                    const auto& got = item.front().second.data();
                    for (std::size_t i = 0; i < got.size(); ++i)
                        if (std::abs(got[i] - want[i]) > 1e-5f) {
                            ++wrong;
                            break;
                        }
                }
            }
        });
    for (int k = 0; k < 1000; ++k) {
        auto d = std::make_shared<Scripted>();
        d->conv_answer = Answer::correct;
        d->program_answer = k % 3 == 0 ? Answer::fail : Answer::correct;
        (void)n.attach_checked(d, input(), false, 0.001f);
        n.detach();
    }
    stop = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(runs, 0);
}

}  // namespace
