// Owners of rav1e's C objects, shared by the still and the video encoder.
#pragma once

#include <rav1e/rav1e.h>

#include <memory>

namespace zorva::codecs::detail {

struct Rav1eFree {
    void operator()(RaConfig* c) const noexcept { rav1e_config_unref(c); }
    void operator()(RaContext* c) const noexcept { rav1e_context_unref(c); }
    void operator()(RaFrame* f) const noexcept { rav1e_frame_unref(f); }
    void operator()(RaPacket* p) const noexcept { rav1e_packet_unref(p); }
    void operator()(RaData* d) const noexcept { rav1e_data_unref(d); }
};

template <class T>
using Rav1ePtr = std::unique_ptr<T, Rav1eFree>;

}  // namespace zorva::codecs::detail
