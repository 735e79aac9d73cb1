// libFuzzer over the snapshot reader: a library's catalog.snap may be damaged or written by
// something else. Read on one thread and with every record on the workers (where a photos
// object laid out as this program writes it is taken as one block), it must give the same
// outcome: the same catalog, or the same error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "zorva/catalog/journal/snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace journal = zorva::catalog::journal;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto serial = journal::read_snapshot(text, journal::SnapshotReading{1, SIZE_MAX});
    const auto workers = journal::read_snapshot(text, journal::SnapshotReading{4, 1});
    if (serial.has_value() != workers.has_value()) std::abort();
    if (serial) {
        if (serial->seq != workers->seq || serial->version != workers->version) std::abort();
        if (!(serial->catalog == workers->catalog)) std::abort();
    } else if (serial.error().message() != workers.error().message()) {
        std::abort();
    }
    return 0;
}
