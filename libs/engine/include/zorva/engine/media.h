#pragma once
// The session's store of what photos look like once loaded: for now the check of which
// photo files can be reached.

#include "zorva/engine/availability.h"

namespace zorva::engine {

class MediaCache {
public:
    MediaCache() = default;

    Availability& availability() { return availability_; }
    const Availability& availability() const { return availability_; }

private:
    Availability availability_;
};

}  // namespace zorva::engine
