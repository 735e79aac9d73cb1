#include "zorva/base/keep_libraries.h"

#ifdef ZORVA_SANITIZED
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>
#endif

namespace zorva::base {

void keep_libraries_loaded() noexcept {
#ifdef ZORVA_SANITIZED
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* into) {
            if (info->dlpi_name && info->dlpi_name[0] != '\0')
                static_cast<std::vector<std::string>*>(into)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    // Outside the walk, which holds the loader's lock. RTLD_NOLOAD only marks what is loaded.
    for (const std::string& name : names) (void)dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

}  // namespace zorva::base
