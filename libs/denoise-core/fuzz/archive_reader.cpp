// libFuzzer over the model archive reader: one named file taken out of an archive in memory,
// within a small limit, written into a folder of the run's own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "zorva/denoise_core/archive/archive.h"

namespace {

namespace archive = zorva::denoise_core::archive;

class MemorySource final : public archive::Source {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::expected<std::uint64_t, archive::ArchiveError> size() override { return size_; }
    std::expected<void, archive::ArchiveError> read(std::uint64_t offset, std::span<char> into) override {
        if (offset > size_ || size_ - offset < into.size()) return std::unexpected(archive::ArchiveError::io("the file ends early"));
        if (!into.empty()) std::memcpy(into.data(), data_ + offset, into.size());
        return {};
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

const std::filesystem::path& destination() {
    static const std::filesystem::path path = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "fuzz-archive-XXXXXX").string();
        if (!::mkdtemp(folder.data())) std::abort();
        return std::filesystem::path(folder) / "model.onnx";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemorySource source(data, size);
    (void)archive::extract_from(source, "model.onnx", destination(), std::uint64_t{4} << 20);
    return 0;
}
