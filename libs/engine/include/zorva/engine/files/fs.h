#pragma once
// The real file-system loaders the media cache is given: each reads a whole photo file under
// a byte permit of the general memory gate and hands its bytes to the source loading or the
// prober, then lets freed memory go back to the system.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "zorva/engine/files/hooks.h"

namespace zorva::engine::files {

struct FsHooks {
    std::shared_ptr<const PlainLoader> loader;
    std::shared_ptr<const Prober> prober;
};

FsHooks fs_hooks();
std::shared_ptr<const PairLoader> fs_pair_loader();

// Bytes a load books at the gate: the file size times 3 (plain) or 4 (pair) up to 512
// pixels, 6 or 10 above.
std::uint64_t load_cost(std::uint64_t file_size, std::uint64_t max_side, bool pair);

// The file date of a modification time: none before 1970.
std::optional<std::string> file_date_of(std::int64_t seconds);

}  // namespace zorva::engine::files
