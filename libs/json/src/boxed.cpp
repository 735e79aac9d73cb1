/*
 * Keeps a JSON value on the heap behind a pointer that may be empty, an empty box reading as JSON
 * null. Copies clone the value, so two boxes never share one.
 */
#include "zorva/json/boxed.h"

#include <nlohmann/json.hpp>

namespace zorva::json {

namespace {
const nlohmann::json NULL_VALUE;
}

Boxed::Boxed() noexcept = default;
Boxed::Boxed(const nlohmann::json& value) : value_(std::make_unique<nlohmann::json>(value)) {}
Boxed::Boxed(nlohmann::json&& value) : value_(std::make_unique<nlohmann::json>(std::move(value))) {}
Boxed Boxed::object() { return Boxed(nlohmann::json::object()); }
Boxed::Boxed(const Boxed& other) : value_(other.value_ ? std::make_unique<nlohmann::json>(*other.value_) : nullptr) {}
Boxed::Boxed(Boxed&& other) noexcept = default;
Boxed::~Boxed() = default;

Boxed& Boxed::operator=(const Boxed& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<nlohmann::json>(*other.value_) : nullptr;
    return *this;
}

Boxed& Boxed::operator=(Boxed&& other) noexcept = default;

// An empty box lends the shared null, so reading allocates nothing.
const nlohmann::json& Boxed::get() const { return value_ ? *value_ : NULL_VALUE; }

// Fills an empty box with null first, since the caller may write through the reference and must
// not reach the shared null.
nlohmann::json& Boxed::get() {
    if (!value_) value_ = std::make_unique<nlohmann::json>();
    return *value_;
}

// Compares through get(), so an empty box equals one holding null.
bool operator==(const Boxed& a, const Boxed& b) { return a.get() == b.get(); }
bool operator==(const Boxed& a, const nlohmann::json& b) { return a.get() == b; }

void Codec<Boxed>::write(Writer& w, const Boxed& v) { write_value(w, v.get()); }

Result<void> Codec<Boxed>::read(Source& s, Boxed& out) { return Codec<nlohmann::json>::read(s, out.get()); }

}  // namespace zorva::json
