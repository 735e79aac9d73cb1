#include "kernels/kept.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

namespace zorva::gpu::kernels {
namespace {

// A file holds the length of its key, the key (identity, name, text) and the words; a file
// whose key differs is another text's of the same hash and is compiled over.
std::string key_of(const std::string& source, std::string_view name) {
    std::string key = compiler_identity();
    key += '\0';
    key += name;
    key += '\0';
    key += source;
    return key;
}

std::uint64_t fnv1a(std::string_view s) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return h;
}

std::optional<std::vector<std::uint32_t>> read_kept(const std::filesystem::path& file, const std::string& key) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::uint64_t size = 0;
    if (bytes.size() < sizeof size) return std::nullopt;
    std::memcpy(&size, bytes.data(), sizeof size);
    const std::size_t at = sizeof size;
    if (size != key.size() || bytes.size() - at < size || bytes.compare(at, size, key) != 0) return std::nullopt;
    const std::size_t rest = bytes.size() - at - size;
    if (rest == 0 || rest % 4 != 0) return std::nullopt;
    std::vector<std::uint32_t> words(rest / 4);
    std::memcpy(words.data(), bytes.data() + at + size, rest);
    return words;
}

// Written aside and renamed, so that a process reading at the same time finds the whole file
// or none.
void keep(const std::filesystem::path& folder, const std::filesystem::path& file, const std::string& key,
          const std::vector<std::uint32_t>& words) {
    static std::atomic<std::uint64_t> serial{0};
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const auto aside = folder / fmt::format("{}.{}.{}", file.filename().string(), ::getpid(), serial++);
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        const std::uint64_t size = key.size();
        out.write(reinterpret_cast<const char*>(&size), sizeof size);
        out.write(key.data(), static_cast<std::streamsize>(key.size()));
        out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
        if (!out.flush()) {
            out.close();
            std::filesystem::remove(aside, ec);
            return;
        }
    }
    std::filesystem::rename(aside, file, ec);
    if (ec) std::filesystem::remove(aside, ec);
}

}  // namespace

std::expected<std::vector<std::uint32_t>, std::string> compile_kept(const Compiler& compiler, const std::string& source,
                                                                    std::string_view name,
                                                                    const std::optional<std::filesystem::path>& folder) {
    if (!folder) return compiler.compile(source, name);
    const std::string key = key_of(source, name);
    const auto file = *folder / fmt::format("{:016x}.spv", fnv1a(key));
    if (auto words = read_kept(file, key)) return std::move(*words);
    auto words = compiler.compile(source, name);
    if (words) keep(*folder, file, key, *words);
    return words;
}

}  // namespace zorva::gpu::kernels
