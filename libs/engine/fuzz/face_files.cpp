// libFuzzer target over the two face files' loaders: the bytes are the file, loaded as an
// embeddings file (recogniser key "m@unknown", dimension 4) and as a searched-photos file. No
// input may crash; no more faces or ids load than the file holds whole records, a save
// followed by a load keeps them, and a face added then reads back after a save.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "zorva/engine/faces/index.h"
#include "zorva/engine/faces/scanned.h"

namespace {

namespace fi = zorva::engine::faces_index;

void check(bool ok) {
    if (!ok) std::abort();
}

// A folder of this run's own, made on the first input and removed at the end.
const std::filesystem::path& folder() {
    struct Made {
        std::filesystem::path path;
        Made() {
            std::string pattern = (std::filesystem::temp_directory_path() / "zorva-fuzz-faces-XXXXXX").string();
            check(::mkdtemp(pattern.data()) != nullptr);
            path = pattern;
        }
        ~Made() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Made made;
    return made.path;
}

void write_file(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    check(out.good());
}

void embeddings(const std::uint8_t* data, std::size_t size) {
    const auto path = folder() / "face-embeddings-m.bin";
    write_file(path, data, size);
    fi::Index index;
    index.reset("m@unknown", 4, path);
    const std::size_t head = index.header().size();
    check(index.size() <= (size > head ? (size - head) / 56 : 0));
    const std::size_t kept = index.size();
    check(index.save().has_value());
    index.reset("m@unknown", 4, path);
    check(index.size() == kept);
    const std::vector<float> values{1.5f, -2.0f, 0.0f, 3.25f};
    index.insert_with_view(zorva::catalog::model::PhotoId{7}, {0.1, 0.2, 0.3, 0.4}, values, {0, 0, 1, 1});
    check(index.save().has_value());
    index.reset("m@unknown", 4, path);
    const auto got = index.get(zorva::catalog::model::PhotoId{7}, {0.1, 0.2, 0.3, 0.4});
    check(got.has_value() && got->size == 4);
    for (std::size_t i = 0; i < 4; ++i) check(got->values()[i] == values[i]);
    check(index.size() == kept + 1 || index.size() == kept);
}

void searched(const std::uint8_t* data, std::size_t size) {
    const auto path = folder() / "face-scanned.bin";
    write_file(path, data, size);
    fi::Scanned set({'B', 'N', 'F', 'S'}, "yunet-2023mar");
    set.reset(path);
    const std::size_t head = set.header().size();
    check(set.size() <= (size > head ? (size - head) / 8 : 0));
    const std::size_t kept = set.size();
    check(set.save().has_value());
    set.reset(path);
    check(set.size() == kept);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    embeddings(data, size);
    searched(data, size);
    return 0;
}
