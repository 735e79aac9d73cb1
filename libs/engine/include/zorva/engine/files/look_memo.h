#pragma once
// The starting colour fitted for each raw file (the camera look from its embedded preview,
// or the colour that stands in for it), kept while the file and the camera profiles in
// effect are unchanged: the thumbnail, the preview and the full-size load of a photo, and a
// second render of it, fit once. Any thread; one memo is shared by a library's source loads.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "zorva/engine/files/failed_files.h"
#include "zorva/looks/look.h"
#include "zorva/raw/color_data.h"

namespace zorva::engine::files {

struct LookKey {
    std::string path;
    FileStamp stamp;             // the file as it was when its load began
    std::uint64_t profiles = 0;  // camera_profiles::cache_key()
    // Whether the fit was given the raw's lens geometry or embedded lens, as a load's is where
    // the raw has them; a DNG conversion's fit is given neither, so it keeps a fit of its own.
    bool lens = false;
    bool operator==(const LookKey&) const = default;
};

// What the fit left: its result, and the raw's colour when the fit replaced it (the spectral
// camera's in place of a borrowed matrix).
struct RememberedLook {
    looks::StartingColour start;
    std::optional<raw::ColorData> colour;
};

class LookMemo {
public:
    static constexpr std::size_t LIMIT = 64;

    std::optional<RememberedLook> find(const LookKey& key) const;
    // Kept as the newest, in place of the file's fits for another stamp or profiles and of the
    // one of the same key; the oldest goes beyond LIMIT.
    void keep(LookKey key, RememberedLook look);
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::list<std::pair<LookKey, std::shared_ptr<const RememberedLook>>> entries_;  // the newest first
};

// Where a raw's load or conversion finds and keeps its starting colour.
struct LookRecall {
    LookMemo* memo = nullptr;
    LookKey key;
};

// The file as it is now, for the memo (a fit without lens data); none when it cannot be
// looked at (then nothing is kept).
std::optional<LookRecall> recall_for(const std::string& path, LookMemo& looks);

}  // namespace zorva::engine::files
