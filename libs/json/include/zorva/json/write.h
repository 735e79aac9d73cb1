#pragma once
// Writing records: compact text to a byte buffer, a buffered file or the FNV-1a hasher
// (the same bytes for all three), pretty text, and the in-memory JSON value.

#include <cstdint>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "zorva/json/codec.h"
#include "zorva/json/sink.h"
#include "zorva/json/writer.h"

namespace zorva::json {

template <Encodable T>
void write_to(Sink& sink, const T& v, Style style = Style::compact) {
    Writer w(sink, style);
    Codec<T>::write(w, v);
}

template <Encodable T>
void append_text(std::string& out, const T& v) {
    StringSink sink(out);
    write_to(sink, v);
}

template <Encodable T>
std::string to_text(const T& v) {
    std::string out;
    append_text(out, v);
    return out;
}

template <Encodable T>
std::string to_pretty_text(const T& v) {
    std::string out;
    StringSink sink(out);
    write_to(sink, v, Style::pretty);
    return out;
}

// Writes into a buffered file; the first output error is returned (after a flush).
template <Encodable T>
std::error_code write_to_file(FdSink& sink, const T& v) {
    write_to(sink, v);
    return sink.error();
}

template <Encodable T>
std::uint64_t fnv_hash(const T& v, std::uint64_t state = Fnv::OFFSET_BASIS) {
    Fnv sink(state);
    write_to(sink, v);
    return sink.finish();
}

template <Encodable T>
nlohmann::json to_value(const T& v) {
    return Codec<T>::to_value(v);
}

// The compact text of a JSON value, numbers in the record form ("1.0", not "1").
std::string value_text(const nlohmann::json& value);

}  // namespace zorva::json
