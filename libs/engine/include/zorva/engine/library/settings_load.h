#pragma once
// Reading one of a library's own settings files when the library opens. Every way the read
// can go wrong ends the same way, in the defaults; what differs is whether the file may be
// written again while the library stays open: a file that could not be read never is, a
// damaged one only once its bytes were copied aside as "{name}.corrupt-{seconds}".

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/catalog/store/store.h"
#include "zorva/json/error.h"

namespace zorva::engine::library {

class SettingsLoad {
public:
    // Whole seconds since the Unix epoch, 0 before it.
    using Clock = std::function<std::uint64_t()>;
    template <class T>
    using Reader = std::function<json::Result<T>(std::string_view bytes)>;

    static std::uint64_t system_seconds();

    explicit SettingsLoad(Clock clock = system_seconds) : clock_(std::move(clock)) {}

    // The record in file `name`, or none when the defaults are to be used: the file is
    // missing, could not be read, or does not parse.
    template <class T>
    std::optional<T> read(catalog::store::Store& store, std::string_view name, const Reader<T>& reader) {
        std::optional<T> out;
        read_bytes(store, name, [&](std::string_view bytes) -> std::optional<json::Error> {
            auto r = reader(bytes);
            if (!r) return std::move(r.error());
            out = std::move(*r);
            return std::nullopt;
        });
        return out;
    }

    // Texts for the user, in the order they arose.
    std::vector<std::string> warnings;
    // Files not to be written while this library stays open.
    std::vector<std::string> keep_unwritten;

private:
    using Parse = std::function<std::optional<json::Error>(std::string_view bytes)>;
    void read_bytes(catalog::store::Store& store, std::string_view name, const Parse& parse);

    Clock clock_;
};

}  // namespace zorva::engine::library
