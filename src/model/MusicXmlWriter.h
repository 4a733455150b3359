#pragma once

#include <string>

#include "model/Score.h"

namespace ov::score {

/// The score as a MusicXML 2.0 partwise document: movement title "Random Music", the program as composer, one part
/// "P1" named by the title, 24 divisions a quarter, the elements of each note in the order of the MusicXML DTD.
std::string writeMusicXml(const Score& score);

}  // namespace ov::score
