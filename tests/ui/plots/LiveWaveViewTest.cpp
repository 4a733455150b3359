/*
 * Paints a live wave view offscreen from a hand-built ring and counts coloured pixels, then sends
 * it double clicks and reads back what reached the fake transport and the view.
 */
#include "ui/common/plot/LiveWaveView.h"

#include "PlotFixture.h"

using namespace plots;

namespace {

TEST(LiveWaveView, FewerPointsThanTheRingShowTheNewestPeaks) {
    ov::OVConfig config;
    QuilAudio::QuilUtility names;
    FakeSource source;
    FakeTransport transport;
    // A full ring of 2048 peaks: silent but for the newest quarter.
    source.data->live = ring(2048, 2048, 768, 100.0, [](int k) { return k >= 1536 ? 0.8f : 0.0f; });
    ov::ui::LiveWaveView view(source, transport, config, names);
    view.resize(800, 400);
    view.setMaxPoints(512);
    view.updateData();
    QImage image(view.size(), QImage::Format_ARGB32);
    view.render(&image);
    // The waveform's blue, well above and below the centre line.
    int loudColumns = 0, columns = 0;
    // Samples 170 columns, x 20 to 696. With 512 points the window holds just the loud peaks 1536
    // to 2047; showing all 2048 would leave about three quarters of the columns silent.
    for (int x = 20; x < 700; x += 4) {
        ++columns;
        int blue = 0;
        for (int y = 0; y < 400; ++y) {
            const QColor c = image.pixelColor(x, y);
            if (c.blueF() > 0.5f && c.blueF() > c.redF() + 0.3f) ++blue;
        }
        // At level 0.8 a column is tall, so over 100 blue rows out of 400 tell it from a thin
        // silent line.
        if (blue > 100) ++loudColumns;
    }
    EXPECT_GT(loudColumns, 0.9 * columns);
}

TEST(LiveWaveView, DoubleClickFreezesTheLiveHistoryAndCtrlDoubleClickExpands) {
    ov::OVConfig config;
    QuilAudio::QuilUtility names;
    FakeSource source;
    FakeTransport transport;
    ov::ui::LiveWaveView view(source, transport, config, names);
    view.resize(600, 300);
    send(view, QEvent::MouseButtonDblClick, {300, 150}, Qt::LeftButton);
    EXPECT_TRUE(transport.frozen);
    send(view, QEvent::MouseButtonDblClick, {300, 150}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(view.expanded());
    EXPECT_TRUE(transport.frozen);
    // Only the plain double click toggles the freeze; the one with Ctrl left it alone.
    send(view, QEvent::MouseButtonDblClick, {300, 150}, Qt::LeftButton);
    EXPECT_FALSE(transport.frozen);
}

}  // namespace
