#pragma once
// Which title screen: kept apart from the screens' record, since what a show holds names it too.

#include <cstdint>

namespace zorva::slideshow::title {

enum class Title : std::uint8_t { Intro, Ending };

}  // namespace zorva::slideshow::title
