#pragma once

#include <functional>

namespace ov {
class TunerAppDelegate;
}

namespace ov::ui {

class ListView;

namespace scales {

/// A list of the scale library by category (the uncategorised scales first, as "Common"), the application's
/// scale checked. A choice makes it the application's scale (`scale_name`), closes the list and calls `done`.
ListView* makeChooser(TunerAppDelegate& app, std::function<void()> done);

}  // namespace scales

}  // namespace ov::ui
