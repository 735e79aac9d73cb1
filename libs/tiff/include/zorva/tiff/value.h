// One TIFF entry's decoded data: a list of elements of one of the sixteen field types, in
// host order. The variant's index is the order of `Type`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <type_traits>
#include <variant>
#include <vector>

namespace zorva::tiff {

enum class ByteOrder : std::uint8_t { Little, Big };

enum class Type : std::uint8_t {
    Byte, Ascii, Short, Long, Rational, SByte, Undefined, SShort, SLong, SRational, Float, Double, Ifd,
    Long8, SLong8, Ifd8
};

// The type of a file's type code; absent for 0, 14, 15 and codes above 18.
std::optional<Type> type_from_code(std::uint16_t code);
std::uint16_t type_code(Type t);
// Bytes one element takes in a file.
std::uint32_t element_size(Type t);

class Value {
public:
    template <Type T, class E> struct List {
        std::vector<E> items;
        friend bool operator==(const List&, const List&) = default;
    };
    struct Ascii {
        std::string text;
        friend bool operator==(const Ascii&, const Ascii&) = default;
    };
    using Byte = List<Type::Byte, std::uint8_t>;
    using Short = List<Type::Short, std::uint16_t>;
    using Long = List<Type::Long, std::uint32_t>;
    using Rational = List<Type::Rational, std::pair<std::uint32_t, std::uint32_t>>;
    using SByte = List<Type::SByte, std::int8_t>;
    using Undefined = List<Type::Undefined, std::uint8_t>;
    using SShort = List<Type::SShort, std::int16_t>;
    using SLong = List<Type::SLong, std::int32_t>;
    using SRational = List<Type::SRational, std::pair<std::int32_t, std::int32_t>>;
    using Float = List<Type::Float, float>;
    using Double = List<Type::Double, double>;
    using Ifd = List<Type::Ifd, std::uint32_t>;
    using Long8 = List<Type::Long8, std::uint64_t>;
    using SLong8 = List<Type::SLong8, std::int64_t>;
    using Ifd8 = List<Type::Ifd8, std::uint64_t>;

    using Storage = std::variant<Byte, Ascii, Short, Long, Rational, SByte, Undefined, SShort, SLong, SRational, Float,
                                 Double, Ifd, Long8, SLong8, Ifd8>;

    Value() = default;
    template <class V, class = std::enable_if_t<std::is_constructible_v<Storage, V&&>>>
    Value(V&& v) : data_(std::forward<V>(v)) {}  // NOLINT: a variant alternative is a Value

    Type type() const { return static_cast<Type>(data_.index()); }
    const Storage& data() const { return data_; }
    template <class V> const V* as() const { return std::get_if<V>(&data_); }

    // Number of elements (for Ascii the text's byte length).
    std::size_t size() const;
    // The count stored in a file: elements, and for Ascii the text's length plus its NUL.
    std::uint64_t count() const;

    std::optional<std::uint64_t> get_u64(std::size_t i) const;
    std::optional<std::int64_t> get_i64(std::size_t i) const;
    std::optional<double> get_f64(std::size_t i) const;
    // get_u64 for 0, 1, ... up to the first absent element.
    std::vector<std::uint64_t> to_u64_vec() const;
    // Text of Ascii, Byte and Undefined values, trimmed at the end; absent for the others.
    std::optional<std::string> as_str() const;
    // Raw element bytes of Byte and Undefined, the text bytes of Ascii.
    std::optional<std::span<const std::uint8_t>> bytes() const;

    friend bool operator==(const Value&, const Value&) = default;

private:
    Storage data_;
};

}  // namespace zorva::tiff
