#include "kernels/kept.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "zorva/json/sink.h"

namespace zorva::gpu::kernels {
namespace {

// A file holds the length of its key, the count of its words, the key (identity, name, text)
// and the words. A file whose key differs is another text's of the same hash, and one whose
// words are not all there is damaged: either is compiled over.
std::string key_of(const std::string& source, std::string_view name) {
    std::string key = compiler_identity();
    key += '\0';
    key += name;
    key += '\0';
    key += source;
    return key;
}

std::uint64_t fingerprint(std::string_view key) {
    json::Fnv fnv;
    fnv.write(key);
    return fnv.finish();
}

std::optional<std::vector<std::uint32_t>> read_kept(const std::filesystem::path& file, const std::string& key) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::uint64_t head[2] = {0, 0};  // key bytes, words
    if (bytes.size() < sizeof head) return std::nullopt;
    std::memcpy(head, bytes.data(), sizeof head);
    const std::size_t at = sizeof head;
    if (head[0] != key.size() || head[1] == 0 || bytes.size() - at < head[0]) return std::nullopt;
    if ((bytes.size() - at - head[0]) / 4 != head[1] || (bytes.size() - at - head[0]) % 4 != 0) return std::nullopt;
    if (bytes.compare(at, key.size(), key) != 0) return std::nullopt;
    std::vector<std::uint32_t> words(head[1]);
    std::memcpy(words.data(), bytes.data() + at + key.size(), words.size() * 4);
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
        const std::uint64_t head[2] = {key.size(), words.size()};
        out.write(reinterpret_cast<const char*>(head), sizeof head);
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

std::expected<std::vector<std::uint32_t>, base::ErrorCause> compile_kept(const Compiler& compiler, const std::string& source,
                                                                         std::string_view name,
                                                                         const std::optional<std::filesystem::path>& folder) {
    if (!folder) return compiler.compile(source, name);
    const std::string key = key_of(source, name);
    const auto file = *folder / fmt::format("{:016x}.spv", fingerprint(key));
    if (auto words = read_kept(file, key)) return std::move(*words);
    auto words = compiler.compile(source, name);
    if (words) keep(*folder, file, key, *words);
    return words;
}

}  // namespace zorva::gpu::kernels
