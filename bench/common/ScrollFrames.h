#pragma once

// How long each frame of a scroll takes: the bar moved 40 px and the whole window painted, back and forth.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <numeric>
#include <vector>

namespace ov::bench {

struct FrameTimes {
    double mean = 0.0, p99 = 0.0, slowest = 0.0;  // milliseconds
};

/// Scrolls `bar` for `frames` frames, from its start to its end and back, each frame painting `window` into
/// `image` once the scroll's events are handled.
inline FrameTimes scrollFrames(QScrollBar& bar, QWidget& window, QImage& image, int frames) {
    std::vector<double> times;
    int value = 0, direction = 40;
    for (int i = 0; i < frames; ++i) {
        value += direction;
        if (value >= bar.maximum() || value <= 0) direction = -direction;
        QElapsedTimer t;
        t.start();
        bar.setValue(std::clamp(value, 0, bar.maximum()));
        QCoreApplication::processEvents();
        QPainter painter(&image);
        window.render(&painter);
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    if (times.empty()) return {};
    return {std::accumulate(times.begin(), times.end(), 0.0) / double(times.size()), times[times.size() * 99 / 100],
            times.back()};
}

}  // namespace ov::bench
