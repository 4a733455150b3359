#pragma once

namespace ov {

/// When a change of the metronome's working values is heard while it runs: at once (unless the option to take
/// changes at the next bar line is on), or at the next bar line. A stopped metronome takes every change at once.
enum class When { Now, NextBar };

}  // namespace ov
