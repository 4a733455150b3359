#pragma once

#include <array>

#include "model/Subdivision.h"

namespace ov::ui {

/// A subdivision of the basic page's buttons.
struct BasicSubdivision {
    Subdivision code;
    int pulses;  // metro_subdiv
    bool rest;
};

/// The basic page's subdivision buttons, in their order.
inline constexpr std::array<BasicSubdivision, 7> kBasicSubdivisions{{{102, -2, false},
                                                                     {104, 1, false},
                                                                     {106, 2, false},
                                                                     {110, 3, false},
                                                                     {113, 3, true},
                                                                     {160, 4, false},
                                                                     {220, 4, true}}};

}  // namespace ov::ui
