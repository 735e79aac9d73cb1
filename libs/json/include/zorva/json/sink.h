#pragma once
// Destinations of compact record text. All of them receive exactly the same bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zorva::json {

class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(std::string_view bytes) = 0;
};

// Appends to a byte buffer.
class StringSink final : public Sink {
public:
    explicit StringSink(std::string& out) : out_(out) {}
    void write(std::string_view bytes) override { out_.append(bytes); }

private:
    std::string& out_;
};

// 64-bit FNV-1a over every byte written: a fingerprint that never builds the text.
class Fnv final : public Sink {
public:
    static constexpr std::uint64_t OFFSET_BASIS = 0xcbf29ce484222325ull;
    static constexpr std::uint64_t PRIME = 0x100000001b3ull;

    explicit Fnv(std::uint64_t state = OFFSET_BASIS) : state_(state) {}
    void write(std::string_view bytes) override {
        std::uint64_t h = state_;
        for (unsigned char b : bytes) {
            h ^= b;
            h *= PRIME;
        }
        state_ = h;
    }
    std::uint64_t finish() const { return state_; }

private:
    std::uint64_t state_;
};

// Buffered writes to an open file descriptor (not owned), 1 MiB at a time. The first
// output error is kept; later writes are dropped and the error is returned by flush().
class FdSink final : public Sink {
public:
    static constexpr std::size_t BUFFER_SIZE = 1 << 20;

    explicit FdSink(int fd);
    ~FdSink() override;
    FdSink(const FdSink&) = delete;
    FdSink& operator=(const FdSink&) = delete;

    void write(std::string_view bytes) override;
    // Writes out what is buffered; returns the first error met, if any.
    std::error_code flush();
    std::error_code error() const { return error_; }

private:
    void drain();

    int fd_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    std::error_code error_;
};

}  // namespace zorva::json
