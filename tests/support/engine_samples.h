#pragma once
// Photos and sessions shared by the engine's tests.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "zorva/catalog/catalog.h"
#include "zorva/engine/session/memory.h"
#include "zorva/engine/session.h"

namespace samples {

namespace zc = zorva::catalog;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;

inline zm::Photo photo(std::uint64_t id) {
    return zm::Photo::create(zm::PhotoId{id}, zm::Source::file("/p/" + std::to_string(id) + ".jpg"),
                             std::to_string(id) + ".jpg", "JPG", 6000, 4000, "2026-09-28T09:30:00");
}

// A photo whose develop settings differ from its defaults.
inline zm::Photo edited_photo(std::uint64_t id, double exposure = 1.0) {
    auto p = photo(id);
    auto doc = *p.develop;
    doc.light.exposure = exposure;
    p.develop = zm::SharedSettings(doc);
    return p;
}

inline void add(zorva::engine::Session& s, zm::Photo p) {
    if (!s.library.catalog.apply(zo::AddPhoto{std::move(p)})) throw std::runtime_error("photo refused");
}

// Sets an environment variable for the life of the object, then puts the old value back.
class EnvVar {
public:
    EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        set(value);
    }
    ~EnvVar() { set(old_); }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> old_;
};

// The process memory budget (and the gates' limits from it) for the life of the object.
class Budget {
public:
    explicit Budget(std::uint64_t bytes) { set(bytes); }
    ~Budget() { set(kept_); }
    Budget(const Budget&) = delete;
    Budget& operator=(const Budget&) = delete;

private:
    static void set(std::uint64_t bytes) {
        zorva::engine::memory::BUDGET = bytes;
        zorva::engine::memory::apply(bytes);
    }
    std::uint64_t kept_ = zorva::engine::memory::budget();
};

}  // namespace samples
