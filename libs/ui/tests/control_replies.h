#pragma once
// The control channel as the tests drive it: a request answered by the app, and a private
// library home.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "shared_tools.h"
#include "zorva/ui/app.h"
#include "zorva/ui/control.h"

namespace zorva::ui::testing_support {

// A private folder for a library and the settings folder that ZORVA_CONFIG_DIR names while it
// lives. Declared before the app, so that the app and the library's own threads, which still
// write into the folder, end before it is removed.
class LibraryHome {
public:
    LibraryHome() {
        std::filesystem::create_directories(dir_ / "settings");
        ::setenv("ZORVA_CONFIG_DIR", (dir_ / "settings").c_str(), 1);
    }
    ~LibraryHome() { ::unsetenv("ZORVA_CONFIG_DIR"); }
    LibraryHome(const LibraryHome&) = delete;
    LibraryHome& operator=(const LibraryHome&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

private:
    zorva_test::TempDir dir_;
};

inline nlohmann::json reply_of(ZorvaApp& app, std::string method, nlohmann::json params = nlohmann::json::object()) {
    auto [request, receiver] = control::ControlRequest::make(std::move(method), std::move(params));
    auto outcome = control::handle(app, request);
    auto* reply = std::get_if<control::Reply>(&outcome);
    return reply ? reply->value : nlohmann::json("not a reply");
}

}  // namespace zorva::ui::testing_support
