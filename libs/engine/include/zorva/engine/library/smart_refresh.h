#pragma once
// Smart previews made with an older look are made again in the background after a library
// opens. Smart previews are not made yet, so none can be stale and nothing starts.

namespace zorva::engine {
class Session;
}

namespace zorva::engine::library {

inline void refresh_stale_smart_previews(Session&) {}

}  // namespace zorva::engine::library
