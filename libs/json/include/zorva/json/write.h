#pragma once
// Writing records: compact text to a byte buffer, a buffered file or the FNV-1a hasher
// (the same bytes for all three), pretty text, and the in-memory JSON value (the parse of
// the text; a caller that uses it includes <nlohmann/json.hpp>).

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json_fwd.hpp>

#include "zorva/json/codec.h"
#include "zorva/json/repeated_texts.h"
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

// The same text, copying each shared value whose text `texts` holds and keeping the texts
// of those it writes (in a copy of their own).
template <Encodable T>
void append_text(std::string& out, const T& v, RepeatedTexts& texts) {
    RepeatedTexts::Writing writing(texts, nullptr);  // `out` is none the texts may point into
    StringSink sink(out);
    Writer w(sink);
    w.set_repeats(&texts);
    Codec<T>::write(w, v);
}

// The same into a buffer the texts may share: those it writes are kept where they stand in
// `out` (which the caller then only grows at its end while `texts` holds them).
template <Encodable T>
void append_text(const std::shared_ptr<std::string>& out, const T& v, RepeatedTexts& texts) {
    RepeatedTexts::Writing writing(texts, out);
    StringSink sink(*out);
    Writer w(sink);
    w.set_repeats(&texts);
    Codec<T>::write(w, v);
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

// The JSON value of compact record text (text this layer wrote, so always valid).
nlohmann::json value_of_text(std::string_view text);

// The value is the parse of the text form, so the two agree (a float's value is the
// number its text shows).
template <Encodable T, class Json = nlohmann::json>
Json to_value(const T& v) {
    return value_of_text(to_text(v));
}

// The compact text of a JSON value, numbers in the record form ("1.0", not "1").
std::string value_text(const nlohmann::json& value);

}  // namespace zorva::json
