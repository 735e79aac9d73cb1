#pragma once

// In a build with AddressSanitizer: the shared libraries loaded so far (a Vulkan driver and its
// layers, the OpenGL driver) stay loaded until the program ends. LeakSanitizer reports at exit
// and names a library only while it is mapped: a driver unloaded before that left its leaks
// without a name to symbolise or suppress them by. Elsewhere it does nothing.

namespace zorva::base {

void keep_libraries_loaded() noexcept;

}  // namespace zorva::base
