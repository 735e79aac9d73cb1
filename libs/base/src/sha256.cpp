/*
 * Hashes a file with OpenSSL in fixed-size pieces, so memory use doesn't grow with the file, and
 * returns the digest as lowercase hex. Errors carry the step that failed and an errno value; the
 * descriptor and the digest context are released by their owners on every return.
 */
#include "zorva/base/sha256.h"

#include <cerrno>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

namespace zorva::base {

namespace {

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

struct DigestFree {
    void operator()(EVP_MD_CTX* ctx) const noexcept { EVP_MD_CTX_free(ctx); }
};

constexpr std::size_t SHA256_READ = 1 << 20;

}  // namespace

std::string hex_lower(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        // High half first: 0xAF gives 'a' (0xAF >> 4 = 10), then 'f' (0xAF & 15 = 15).
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::expected<std::string, Sha256Failure> sha256_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(Sha256Failure{Sha256Failure::Step::Open, errno});
    const FdCloser closer{fd};
    const std::unique_ptr<EVP_MD_CTX, DigestFree> ctx(EVP_MD_CTX_new());
    // A context that can't be made or initialised is reported as a Read failure, before any byte
    // is read.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return std::unexpected(Sha256Failure{Sha256Failure::Step::Read, ENOMEM});
    std::vector<std::uint8_t> buffer(SHA256_READ);
    for (;;) {
        // An interrupted read is an error like any other: the caller decides whether to retry.
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // errno is copied into the result before closer runs, so close() can't overwrite it.
        if (n < 0) return std::unexpected(Sha256Failure{Sha256Failure::Step::Read, errno});
        if (n == 0) break;
        EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n));
    }
    std::uint8_t digest[32];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &length);
    return hex_lower(std::span(digest, length));
}

}  // namespace zorva::base
