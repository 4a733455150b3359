#pragma once

#include <functional>
#include <string>

namespace QuilAudio {
class ScaleManager;
}

namespace ov {
class OVConfig;
}

namespace ov::ui {

class ListView;

namespace scales {

/// A list of `library` by category (the uncategorised scales first, as "Common"), the configuration's scale
/// checked. A choice makes it the configuration's scale (`scale_name`), closes the list and calls `done`. Both
/// outlive the list.
ListView* makeChooser(const QuilAudio::ScaleManager& library, OVConfig& config, std::function<void()> done);
/// The same list with `current` checked, for a scale that is not the configuration's: a choice closes the list and
/// hands its name to `chosen`, leaving the configuration alone. `library` outlives the list.
ListView* makeChooser(const QuilAudio::ScaleManager& library, const std::string& current,
                      std::function<void(const std::string&)> chosen);

}  // namespace scales

}  // namespace ov::ui
