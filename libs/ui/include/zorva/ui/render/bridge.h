#pragma once
// The render bridge as the application holds it: the renderer, the program's closing flag its
// jobs carry, the photo areas the last frame recorded for the next frame's requests, and which
// display profile the pictures are shown through. The views that ask for pictures are given
// this, not the application.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zorva/base/parallel.h"
#include "zorva/ui/app/frame_geometry.h"

namespace zorva::engine::display {
struct Display;
}

namespace zorva::ui::render {

class Renderer;

// Where the pictures' display profile came from, so that the frame loads it only on a change.
struct ProfileSource {
    std::optional<std::string> path;   // the setting last loaded
    std::optional<std::string> error;  // why it could not be used
    std::optional<std::vector<std::uint8_t>> screen_bytes;  // the screen's own profile last used
    std::optional<double> screen_checked;
};

class Bridge {
public:
    // A renderer with the application's worker count, carrying the closing flag.
    Bridge();
    ~Bridge();
    Bridge(Bridge&&) noexcept;
    Bridge& operator=(Bridge&&) = delete;

    // On the heap, so that this header, which most UI units read, needs only its name: units
    // using it include "zorva/ui/render/renderer.h".
    Renderer& renderer() { return *renderer_; }
    const Renderer& renderer() const { return *renderer_; }
    // The photo areas the last frame recorded and the drag's render scale.
    FrameGeometry& geometry() { return geometry_; }
    const FrameGeometry& geometry() const { return geometry_; }
    // The program's closing flag: set once it quits; the renderer's jobs carry it.
    const std::shared_ptr<base::CancelFlag>& closing() const { return closing_; }
    ProfileSource& profile() { return profile_; }
    const ProfileSource& profile() const { return profile_; }
    // The textures go unless `display` is the profile already in use.
    void show_through(std::shared_ptr<const engine::display::Display> display);

private:
    std::shared_ptr<base::CancelFlag> closing_ = std::make_shared<base::CancelFlag>(false);
    std::unique_ptr<Renderer> renderer_;
    FrameGeometry geometry_;
    ProfileSource profile_;
};

}  // namespace zorva::ui::render
