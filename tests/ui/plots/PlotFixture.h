/*
 * Stands in for the audio side of the plots, so that a widget can be tested without a sound card
 * or a loaded file. A test fills the source's snapshot, usually with the peak and pitch builders,
 * and sets the transport's fields to the state the widget should see. It then sends synthetic
 * mouse and wheel events, and checks either the transport's fields or the pixels of a rendered
 * image.
 */
#pragma once

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/media/PlotFeed.h"
#include "app/transport/PlotTransport.h"
#include "base/Clock.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"

namespace plots {

/// A source that hands out one snapshot the test builds.
struct FakeSource final : ov::PlotSource {
    // Starts as an empty snapshot, never null. The view is handed this same object, so a test may
    // edit it in place or swap in another.
    std::shared_ptr<ov::PlotSnapshot> data = std::make_shared<ov::PlotSnapshot>();
    std::shared_ptr<const ov::PlotSnapshot> snapshot() override { return data; }
};

/// A transport that keeps what it is told.
struct FakeTransport final : ov::PlotTransport {
    bool frozen = false, historyMode = false, recording = false, playing = false, loopOn = false;
    bool peaksFresh = false, pitchFresh = false;
    std::optional<std::filesystem::path> file;
    double pos = 0, ls = 0, le = 0, length = 0;
    // Every position asked for, in order, so a test can count the seeks as well as see the last
    // one.
    std::vector<double> located;

    bool isHistoryFrozen() const override { return frozen; }
    void setHistoryFrozen(bool f) override { frozen = f; }
    bool isAudioHistory() const override { return historyMode; }
    void setAudioHistoryMode(bool on) override { historyMode = on; }
    bool showsRecording() const override { return recording; }
    std::optional<std::filesystem::path> loadedFile() const override { return file; }
    bool cachedPeaksFresh() const override { return peaksFresh; }
    bool cachedPitchFresh() const override { return pitchFresh; }
    bool isPlayingAudio() const override { return playing; }
    void startPlaying() override { playing = true; }
    void stopPlaying() override { playing = false; }
    double position(bool) const override { return pos; }
    void locate(double s) override {
        pos = s;
        located.push_back(s);
    }
    double loopStart() const override { return ls; }
    double loopEnd() const override { return le; }
    void setLoop(double s, double e) override {
        // The end is clipped to the duration first, as that can push it below the start: with
        // length 10, a loop of 12 to 15 becomes 12 to 10, then 0 to 10. A length of 0 clips
        // nothing.
        e = length > 0 ? std::min(e, length) : e;
        if (s >= e) s = 0;
        ls = s, le = e;
    }
    bool looping() const override { return loopOn; }
    double duration() const override { return length; }
};

/// A ring of `count` peaks of `samplesPerPeak` at 48 kHz from host time `start`, each `level` (or `shape`'s).
inline ov::PeakSeries ring(int capacity, int count, int samplesPerPeak, double start,
                           const std::function<float(int)>& shape) {
    ov::PeakSeries r;
    r.capacity = capacity;
    r.samplesPerPeak = samplesPerPeak;
    r.sampleRate = 48000.0;
    r.filling = count < capacity;
    // Oldest first: `shape` gets 0 for the oldest peak and count - 1 for the newest.
    for (int k = 0; k < count; ++k) {
        r.values.push_back(shape(k));
        r.times.push_back(start + k * r.secondsPerPeak());
    }
    return r;
}

/// Pitch steps every `hop` seconds over [from, to), of the note `pitch` gives at each time.
inline ov::PitchSeries track(double from, double to, double hop, const std::function<float(double)>& pitch) {
    ov::PitchSeries s;
    // Each step is stamped at the end of its hop but takes the pitch at the middle: from 0 with a
    // hop of 0.25, the first step has time 0.25 and the pitch at 0.125. The 1e-9 keeps the last
    // step when the summed hops overshoot `to` by a rounding error.
    for (double t = from + hop; t <= to + 1e-9; t += hop)
        s.steps.push_back({pitch(t - hop / 2), 3.0f, 0.5f, 0.0f, t});
    return s;
}

inline void send(QWidget& w, QEvent::Type type, QPointF at, Qt::MouseButton button,
                 Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Qt tells the button that caused an event from those held down during it: a press or double
    // click carries `button` as both, a release has none held, and a move has no cause but keeps
    // `button` held, as in a drag.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, at, w.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button,
                  type == QEvent::MouseMove ? Qt::MouseButtons(button) : buttons, mods);
    QApplication::sendEvent(&w, &e);
}

inline void ctrlWheel(QWidget& w, QPointF at, QPoint delta) {
    // The delta goes in as the angle, in eighths of a degree (120 is one notch of a common wheel);
    // the pixel delta stays null.
    QWheelEvent e(at, w.mapToGlobal(at), QPoint(), delta, Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &e);
}

/// Pixels of `image` within `tolerance` of `colour` in each column of `area`, top to bottom: the first row that
/// holds one, or −1.
inline std::vector<int> topmostInColumns(const QImage& image, QRect area, const std::function<bool(QColor)>& hit) {
    // One entry per column, entry 0 being the area's left edge; `hit` alone decides what counts.
    // The area must lie inside the image.
    std::vector<int> rows;
    for (int x = area.left(); x <= area.right(); ++x) {
        int found = -1;
        for (int y = area.top(); y <= area.bottom() && found < 0; ++y)
            if (hit(image.pixelColor(x, y))) found = y;
        rows.push_back(found);
    }
    return rows;
}

}  // namespace plots
