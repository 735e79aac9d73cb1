#pragma once
// The error of every command and of most engine operations. Each variant carries a
// plain-English message for the user and has a fixed text form; the order of the
// variants is part of the contract (the UI maps each onto one of its error kinds). An
// error may report the failure of a lower library it met (its cause): then it answers that
// failure's kind, so a missing, unsupported, oversized or damaged file stays told apart up
// to the user whatever words the command puts around it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
    // The system refused a read, a write or a lock.
    struct Io {
        std::string message;
        friend bool operator==(const Io&, const Io&) = default;
    };
    // A file, folder or item that is not there.
    struct NotFound {
        std::string message;
        friend bool operator==(const NotFound&, const NotFound&) = default;
    };
    // Over a size or memory limit.
    struct TooLarge {
        std::string message;
        friend bool operator==(const TooLarge&, const TooLarge&) = default;
    };
    // A command whose feature is not built yet, refused as an unavailable one is:
    // "command `{}` is not available right now: not implemented yet" (the command id).
    struct NotImplemented {
        std::string id;
        friend bool operator==(const NotImplemented&, const NotImplemented&) = default;
    };

    using Value = std::variant<UnknownCommand, Unavailable, BadParams, catalog::CatalogError, NotSaved, Message,
                               LightroomCatalog, Other, NeedsModel, Failed, Io, NotFound, TooLarge, NotImplemented>;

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
        Io,
        NotFound,
        TooLarge,
        NotImplemented,
    };

    template <class T>
        requires std::is_constructible_v<Value, T&&>
    EngineError(T&& value) : value_(std::forward<T>(value)) {}

    // A lower library's failure in its own words: i/o, not found and too large as those
    // variants, any other kind as Failed; the cause is kept.
    static EngineError from(base::ErrorCause cause);
    template <base::LibraryError E>
    static EngineError from(const E& e) {
        return from(base::ErrorCause::of(e));
    }

    // Failed with `message`, of `kind` (a disk failure is i/o, say).
    static EngineError failed(std::string message, base::ErrorKind kind) {
        base::ErrorCause cause{kind, message};
        return EngineError(Failed{std::move(message)}).because(std::move(cause));
    }

    // The same error, reporting `cause` (whose kind becomes this error's kind).
    EngineError because(base::ErrorCause cause) && {
        cause_ = std::move(cause);
        return std::move(*this);
    }
    // The lower library's failure this error reports, when it reports one.
    const std::optional<base::ErrorCause>& cause() const noexcept { return cause_; }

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
    // The cause's kind when there is one, else the variant's own.
    base::ErrorKind kind() const noexcept;

    // The same variant with the same fields and the same kind.
    friend bool operator==(const EngineError& a, const EngineError& b) {
        return a.value_ == b.value_ && a.kind() == b.kind();
    }

private:
    Value value_;
    std::optional<base::ErrorCause> cause_;
};

static_assert(base::LibraryError<EngineError>);

// How the engine's helpers (readers, writers, parameter merges, jobs that run off the session)
// fail: with a kind and the user's text, so that a caller several steps up still tells a
// damaged file from a missing one or a refused value. Session operations answer EngineError,
// which keeps such a failure as its cause.
inline std::unexpected<base::ErrorCause> failure(base::ErrorKind kind, std::string message) {
    return std::unexpected(base::ErrorCause{kind, std::move(message)});
}

// The same failure with "{prefix}: " before its text.
inline base::ErrorCause prefixed(std::string_view prefix, base::ErrorCause cause) {
    cause.message = std::string(prefix) + ": " + cause.message;
    return cause;
}

// A command's message in the helper's words, its kind kept as the cause.
inline EngineError as_message(base::ErrorCause cause) {
    std::string text = cause.message;
    return EngineError(EngineError::Message{std::move(text)}).because(std::move(cause));
}

}  // namespace zorva::engine
