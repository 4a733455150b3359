#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/media/VideoBackgroundRule.h"
#include "base/Scheduler.h"
#include "media/MovieFrames.h"

namespace ov {
class CameraControl;
class PlaybackTransport;
}  // namespace ov

namespace ov::ui {

/// A picture behind a page's displays: the camera's latest, or the loaded movie's at the play position. It paints
/// only while shown, looks for a new picture every display frame, and converts it to the screen's pixels at the
/// size it shows, filling the view (cropped) or fitted in it (bars left dark). Mouse and touch pass through it.
/// Of the views that show the movie, the one shown last follows it (the movie's one follower, see MovieFrames);
/// another keeps its last picture until the follower is free again. Main thread only.
class VideoView final : public QWidget {
public:
    enum class Scale { Fill, Fit };
    static constexpr double kFramesPerSecond = 30.0;

    explicit VideoView(QWidget* parent = nullptr);
    ~VideoView() override;

    void setScale(Scale scale);
    /// A dark veil over the picture (0: none, 1: black), so that what is drawn over it stays readable.
    void setVeil(double opacity);
    /// The camera's picture from now on (null: none).
    void showCamera(const CameraControl* camera);
    /// The loaded movie's picture, following the transport's play position.
    void showMovie(PlaybackTransport* transport);
    /// Nothing: the view is empty and looks for nothing.
    void clear();
    /// What lies behind a page, as the rule decides from `facts`: starts or gives back `camera` (`cameraShown` says
    /// whether the page holds it; a camera that won't start changes nothing), shows its picture or the movie's, or
    /// takes the picture down. Whether a picture now lies behind the page, or nothing when the page stays as it is.
    std::optional<bool> showBackground(const VideoBackgroundFacts& facts, CameraControl* camera, bool& cameraShown,
                                       PlaybackTransport& transport);
    bool showsCamera() const { return m_camera != nullptr; }
    bool showsMovie() const { return m_transport != nullptr; }
    /// Pictures painted so far; for tests and benchmarks.
    std::uint64_t picturesShown() const { return m_shown; }
    /// Looks for a new picture now, as each display frame does.
    void refresh();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QSize pictureSize(int width, int height) const;
    void follow();
    /// Gives the movie's picture back, when this view follows it.
    void letGo();

    Scale m_scale = Scale::Fill;
    double m_veil = 0.0;
    const CameraControl* m_camera = nullptr;
    PlaybackTransport* m_transport = nullptr;
    FrameConverter m_converter;
    std::shared_ptr<const VideoFrame> m_source;  // the picture last converted
    std::shared_ptr<VideoFrame> m_bgra;
    QImage m_image;
    std::uint64_t m_shown = 0;
    TimerHandle m_timer;
};

}  // namespace ov::ui
