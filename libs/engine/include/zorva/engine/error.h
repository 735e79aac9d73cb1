#pragma once
// The error of every command and of most engine operations. Each variant carries a
// plain-English message for the user and has a fixed text form; the order of the
// variants is part of the contract (the UI maps each onto one of its error kinds).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "zorva/base/error.h"
#include "zorva/catalog/catalog_error.h"

namespace zorva::engine {

class EngineError {
public:
    struct UnknownCommand {
        std::string id;
        friend bool operator==(const UnknownCommand&, const UnknownCommand&) = default;
    };
    struct Unavailable {
        std::string id;
        std::string reason;
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    // A handler may leave the id empty; execution fills in the command it ran.
    struct BadParams {
        std::string id;
        std::string message;
        friend bool operator==(const BadParams&, const BadParams&) = default;
    };
    struct NotSaved {
        std::string message;
        friend bool operator==(const NotSaved&, const NotSaved&) = default;
    };
    struct Message {
        std::string message;
        friend bool operator==(const Message&, const Message&) = default;
    };
    struct LightroomCatalog {
        std::string path;
        std::optional<std::string> detail;
        friend bool operator==(const LightroomCatalog&, const LightroomCatalog&) = default;
    };
    struct Other {
        std::string message;
        friend bool operator==(const Other&, const Other&) = default;
    };
    // model_kind tells the UI which model is missing (1: the segmentation model).
    struct NeedsModel {
        std::uint8_t model_kind = 0;
        std::string message;
        friend bool operator==(const NeedsModel&, const NeedsModel&) = default;
    };
    struct Failed {
        std::string message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };

    using Value = std::variant<UnknownCommand, Unavailable, BadParams, catalog::CatalogError, NotSaved, Message,
                               LightroomCatalog, Other, NeedsModel, Failed>;

    // The variant's place in the order above.
    enum class Code : std::uint8_t {
        UnknownCommand,
        Unavailable,
        BadParams,
        Catalog,
        NotSaved,
        Message,
        LightroomCatalog,
        Other,
        NeedsModel,
        Failed,
    };

    template <class T>
        requires std::is_constructible_v<Value, T&&>
    EngineError(T&& value) : value_(std::forward<T>(value)) {}

    Code code() const { return static_cast<Code>(value_.index()); }
    const Value& value() const { return value_; }
    Value& value() { return value_; }
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&value_);
    }
    template <class T>
    T* get_if() {
        return std::get_if<T>(&value_);
    }

    // The text form the user sees.
    std::string message() const;
    base::ErrorKind kind() const noexcept;

    friend bool operator==(const EngineError&, const EngineError&) = default;

private:
    Value value_;
};

static_assert(base::LibraryError<EngineError>);

}  // namespace zorva::engine
