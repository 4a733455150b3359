#pragma once

#include <functional>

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

}  // namespace scales

}  // namespace ov::ui
