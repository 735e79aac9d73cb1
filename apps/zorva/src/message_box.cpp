#include "zorva/app/message_box.h"

#include <cstdio>
#include <string>

#include "zorva/app/spawn.h"

namespace zorva::app::message_box {

void error(std::string_view title, std::string_view text) {
    // Plain text: the message may hold paths with characters markup would read.
    const auto shown = spawn::run("zenity", {"--error", "--no-markup", "--title", std::string(title), "--text",
                                             std::string(text)},
                                  {.search_path = true});
    if (!shown) std::fprintf(stderr, "%.*s\n\n%.*s\n", int(title.size()), title.data(), int(text.size()), text.data());
}

}  // namespace zorva::app::message_box
