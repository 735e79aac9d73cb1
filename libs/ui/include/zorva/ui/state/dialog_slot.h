#pragma once
// The UI state's open or queued modal dialog: empty or one dialog, copied deep and compared
// by value like std::optional<Dialog>. The dialog is on the heap, so that the UI state's
// header needs only its declaration; a unit that opens or reads a dialog includes
// "zorva/ui/state/dialog.h".

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace zorva::ui::state {

struct Dialog;

class DialogSlot {
public:
    // Out of line, as is all that may end a dialog: here it is incomplete.
    DialogSlot() noexcept;
    DialogSlot(std::nullopt_t) noexcept;  // NOLINT: as std::optional
    DialogSlot(const DialogSlot& other);
    DialogSlot(DialogSlot&& other) noexcept;
    DialogSlot& operator=(const DialogSlot& other);
    DialogSlot& operator=(DialogSlot&& other) noexcept;
    ~DialogSlot();

    // A dialog, anything a dialog is made of, an optional dialog or std::nullopt.
    template <class V>
        requires(!std::is_same_v<std::remove_cvref_t<V>, DialogSlot>)
    DialogSlot& operator=(V&& v) {
        if constexpr (std::is_same_v<std::remove_cvref_t<V>, std::nullopt_t>) {
            reset();
        } else if constexpr (requires { v.has_value(); }) {
            if (v.has_value())
                set(std::forward<V>(v).value());
            else
                reset();
        } else {
            set(std::forward<V>(v));
        }
        return *this;
    }

    bool has_value() const noexcept { return held_ != nullptr; }
    explicit operator bool() const noexcept { return held_ != nullptr; }
    // Reading an empty slot is a fault, as with std::optional.
    Dialog& operator*() noexcept { return *held_; }
    const Dialog& operator*() const noexcept { return *held_; }
    Dialog* operator->() noexcept { return held_.get(); }
    const Dialog* operator->() const noexcept { return held_.get(); }
    void reset() noexcept;

    friend bool operator==(const DialogSlot& a, const DialogSlot& b);
    // Holds a dialog equal to `b`.
    friend bool operator==(const DialogSlot& a, const Dialog& b);

private:
    void set(Dialog dialog);

    std::unique_ptr<Dialog> held_;
};

}  // namespace zorva::ui::state
