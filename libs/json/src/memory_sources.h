/*
 * Declares two sources with the same contract, one over a JSON value and one over buffered
 * content. Each only refers to its value, so the value must outlive the source and stay unchanged
 * while it is read. Callers ask for kind() first and then call the getter that matches it.
 */
#pragma once
// Sources over values already in memory: a JSON value or buffered content.

#include <nlohmann/json.hpp>

#include "zorva/json/content.h"
#include "zorva/json/source.h"

namespace zorva::json::detail {

class ValueSource final : public Source {
public:
    ValueSource(const nlohmann::json& v, int depth) : v_(v), depth_(depth) {}

    Result<Kind> kind() override;
    Result<void> get_null() override { return {}; }
    // The getters trust kind(): called on a value of another type, the library underneath throws
    // instead of returning an error.
    Result<bool> get_bool() override { return v_.get<bool>(); }
    Result<std::uint64_t> get_u64() override { return v_.get<std::uint64_t>(); }
    Result<std::int64_t> get_i64() override { return v_.get<std::int64_t>(); }
    Result<double> get_f64() override { return v_.get<double>(); }
    // The view points into the JSON value's own string, so it is good for as long as that value
    // is.
    Result<std::string_view> get_string() override { return std::string_view(v_.get_ref<const std::string&>()); }
    Result<void> for_each_field(FieldVisitor visit) override;
    Result<void> for_each_element(ElementVisitor visit) override;
    Result<Content> take_content() override;
    Result<nlohmann::json> take_value() override;
    std::string found() override;
    Error array_too_long(std::size_t count) override;
    Error enum_map_not_single_key() override;
    Error enum_wrong_type() override;

private:
    const nlohmann::json& v_;
    int depth_;
};

class ContentSource final : public Source {
public:
    ContentSource(const Content& c, int depth) : c_(c), depth_(depth) {}

    Result<Kind> kind() override;
    Result<void> get_null() override { return {}; }
    Result<bool> get_bool() override { return std::get<bool>(c_.value); }
    Result<std::uint64_t> get_u64() override;
    Result<std::int64_t> get_i64() override;
    Result<double> get_f64() override;
    Result<std::string_view> get_string() override { return std::string_view(std::get<std::string>(c_.value)); }
    Result<void> for_each_field(FieldVisitor visit) override;
    Result<void> for_each_element(ElementVisitor visit) override;
    // The value is already content, so it is copied as it stands, without a walk.
    Result<Content> take_content() override { return c_; }
    Result<nlohmann::json> take_value() override;
    std::string found() override;
    Error array_too_long(std::size_t count) override;
    Error enum_map_not_single_key() override;
    Error enum_wrong_type() override;

private:
    const Content& c_;
    int depth_;
};

Error too_deep();

}  // namespace zorva::json::detail
