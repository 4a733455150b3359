#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <filesystem>

#include "base/Scheduler.h"
#include "ui/kit/ViewController.h"

namespace ov {
class CameraControl;
class Recorder;
}  // namespace ov

namespace ov::ui {

class Button;
class VideoView;

/// The camera page: the live picture over the whole page, a round record button at the bottom, the flash at the
/// top in the middle (only for a camera that has one) and the switch to the next camera at the top right (only where
/// there are several). A take with sound goes to one movie of its own in the documents folder, which each take
/// replaces once it has ended; nothing else is told of it. Main thread only.
class CameraScreen final : public ViewController {
public:
    static constexpr int kRecordSide = 70, kRecordBorder = 2, kRecordBottom = 15;
    static constexpr int kFlashWidth = 36, kFlashHeight = 44;
    static constexpr int kSwitchWidth = 49, kSwitchHeight = 42;
    static constexpr int kTopMargin = 5, kRightMargin = 5;
    static constexpr double kErrorTextSize = 13.0;

    /// `camera` null: the page says there is no camera. `movie`: where the page's take goes.
    CameraScreen(CameraControl* camera, Recorder& recorder, std::filesystem::path movie, QWidget* parent = nullptr);
    ~CameraScreen() override;

    QAbstractButton* recordButton() const { return m_record; }
    Button* flashButton() const { return m_flash; }
    Button* switchButton() const { return m_switch; }
    QLabel* errorLabel() const { return m_error; }
    VideoView* videoView() const { return m_video; }
    bool recording() const;

    void viewWillAppear() override;
    void viewWillDisappear() override;

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void recordPressed();
    void flashPressed();
    void switchPressed();
    void showError(const QString& text);
    void updateButtons();
    void layOut();

    CameraControl* m_camera;
    Recorder& m_recorder;
    std::filesystem::path m_movie;
    bool m_started = false;
    VideoView* m_video = nullptr;
    QAbstractButton* m_record = nullptr;
    Button* m_flash = nullptr;
    Button* m_switch = nullptr;
    QLabel* m_error = nullptr;
    TimerHandle m_watch;
};

}  // namespace ov::ui
