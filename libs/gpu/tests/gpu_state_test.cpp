#include "zorva/gpu/gpu.h"

#include <gtest/gtest.h>

#include <thread>

namespace zorva::gpu {
namespace {

// Without a render device the application must see a GPU that is never ready nor usable and
// no adapter or fallback, only the reason it renders on the processor, and switching the
// preference from any thread is safe.
TEST(GpuStateTest, WithoutDeviceNothingIsUsableWhateverThePreference) {
    for (bool on : {false, true, false, true}) {
        std::thread([on] { set_enabled(on); }).join();
        EXPECT_FALSE(ready()) << "preference " << on;
        EXPECT_FALSE(available()) << "preference " << on;
        EXPECT_EQ(adapter_name(), std::nullopt);
        EXPECT_EQ(unavailable_reason(), on ? "this build renders on the CPU only" : "GPU rendering is turned off");
        EXPECT_EQ(last_fallback(), std::nullopt);
    }
}

}  // namespace
}  // namespace zorva::gpu
