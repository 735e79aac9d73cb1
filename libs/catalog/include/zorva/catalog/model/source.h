#pragma once
// Where a photo's pixels come from: a file on disk, or one of the built-in demo scenes.
//
// JSON: an object tagged by "type" ("file" or "demo"), the tag written first, then "path"
// or "scene". The reader buffers the object, so the tag may stand anywhere; other keys are
// skipped. A read whose failures are read again takes the fields of an object whose tag
// comes first straight into their record.

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

#include "zorva/json/describe.h"

namespace zorva::catalog::model {

struct Source {
    struct File {
        std::string path;
        friend bool operator==(const File&, const File&) = default;
    };
    struct Demo {
        std::uint32_t scene = 0;
        friend bool operator==(const Demo&, const Demo&) = default;
    };

    std::variant<File, Demo> value;

    static Source file(std::string path);
    static Source demo(std::uint32_t scene);

    const File* as_file() const { return std::get_if<File>(&value); }
    const Demo* as_demo() const { return std::get_if<Demo>(&value); }

    friend bool operator==(const Source&, const Source&) = default;
};

constexpr auto json_record(std::type_identity<Source::File>) {
    return json::record("File", json::field("path", &Source::File::path).required());
}

constexpr auto json_record(std::type_identity<Source::Demo>) {
    return json::record("Demo", json::field("scene", &Source::Demo::scene).required());
}

}  // namespace zorva::catalog::model

template <>
struct zorva::json::Codec<zorva::catalog::model::Source> {
    using Source = catalog::model::Source;
    static void write(Writer& w, const Source& v);
    static Result<void> read(json::Source& s, Source& out);
};
