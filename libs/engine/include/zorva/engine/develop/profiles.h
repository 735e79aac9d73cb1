#pragma once
// The profiles a photo can be given, as the open library knows them: the built-in looks and
// its imported LUT profiles. Use it for one call, `Profiles{session}.info(id)`.

#include <optional>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

namespace zorva::engine {

class Session;

class Profiles {
public:
    explicit Profiles(const Session& session) : session_(session) {}

    // The English name and group of a profile id: a built-in look, else an imported LUT
    // profile; none for any other id. The texts are the table's or the LUT profile's own.
    std::optional<std::pair<std::string_view, std::string_view>> info(std::string_view id) const;
    // {"favorites", "recent", "groups"}: the built-in looks' groups, then the imported LUT
    // profiles' groups in byte order; ids that name no profile are left out.
    nlohmann::json menu() const;

private:
    const Session& session_;
};

}  // namespace zorva::engine
