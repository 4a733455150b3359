#pragma once

#include <QObject>

#include <functional>

namespace ov {
class TunerAppDelegate;
}

namespace ov::ui {

class Screens;

/// A notice of the application that a page follows: `follow(receiver, slot)` runs `slot` on each notice for as long
/// as `receiver` lives. Empty: the page is not told. Main thread only.
using Notice = std::function<void(QObject* receiver, std::function<void()> slot)>;

/// Makes the notice of a signal without arguments of `sender`, which outlives the receivers.
template <class Sender, class Signal>
Notice noticeOf(Sender& sender, Signal signal) {
    return [&sender, signal](QObject* receiver, std::function<void()> slot) {
        QObject::connect(&sender, signal, receiver, std::move(slot));
    };
}

/// What the pages that still take the whole application are built with (the analysis and metronome pages): the
/// application and the way to open the other pages. Both outlive the pages. The others are handed the parts they
/// use. Main thread only.
struct PageContext {
    TunerAppDelegate& app;
    Screens& screens;
};

}  // namespace ov::ui
