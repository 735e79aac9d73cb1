#pragma once

#include <memory>

#include "zorva/develop/document.h"

namespace zorva_test {

// The shared, immutable settings a render request carries.
inline zorva::develop::settings::SettingsHandle handle(const zorva::develop::settings::DevelopSettings& d) {
    return std::make_shared<const zorva::develop::settings::DevelopSettings>(d);
}

}  // namespace zorva_test
