#pragma once
// The accelerator slot: a reader-writer lock around a shared pointer, held only to copy or
// swap the pointer, never during a device call.

#include <memory>
#include <mutex>
#include <shared_mutex>

#include "zorva/faces/net/net.h"

namespace zorva::faces::net {

struct Net::Slot {
    mutable std::shared_mutex lock;
    std::shared_ptr<Accelerator> device;
};

}  // namespace zorva::faces::net
