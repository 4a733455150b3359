/*
 * Runs the camera while the page is on screen and records takes from it. viewWillAppear starts the
 * camera, hands it to the video view and sets a repeating check going; viewWillDisappear takes all
 * of this down again. m_started remembers whether the camera was started here, so that stop is
 * called only after a start that worked. Whether a take runs is asked of the recorder each time,
 * and updateButtons turns that answer and the camera's abilities into the state of the three
 * buttons.
 */
#include "ui/media/CameraScreen.h"

#include <QPainter>
#include <QResizeEvent>

#include "app/media/CameraControl.h"
#include "app/transport/Recorder.h"
#include "ui/common/VideoView.h"
#include "ui/kit/Button.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

namespace ov::ui {
namespace {

// Seconds between two looks at the recorder, so a take that ends by itself shows on the buttons
// about a quarter of a second later at worst.
constexpr double kWatchSeconds = 0.25;
const QColor kFlashLit = colors::rgb(1.0, 0.85, 0.2);

/// The round record button: white, or red while recording, over the picture at half opacity.
class RecordCircle final : public QAbstractButton {
public:
    explicit RecordCircle(QWidget* parent) : QAbstractButton(parent) {
        // A click flips the checked state before `clicked` is sent; updateButtons then sets it to
        // what the recorder says, so a refused start doesn't leave the button red.
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = isChecked() ? QColor(Qt::red) : QColor(Qt::white);
        QColor fill = ink;
        fill.setAlphaF(isDown() ? 0.7f : underMouse() ? 0.6f : 0.5f);
        const double b = CameraScreen::kRecordBorder;
        // A pen draws half its width on either side of the line. With a side of 70 and a border of
        // 2 the circle is 68 across and its stroke reaches exactly to the widget's edge.
        const QRectF circle = QRectF(rect()).adjusted(b / 2, b / 2, -b / 2, -b / 2);
        p.setPen(QPen(ink, b));
        p.setBrush(fill);
        p.drawEllipse(circle);
        if (hasFocus()) Theme::paintFocusRing(p, QRectF(rect()).adjusted(-1, -1, 1, 1), width() / 2.0);
    }
};

}  // namespace

CameraScreen::CameraScreen(CameraControl* camera, Recorder& recorder, std::filesystem::path movie, QWidget* parent)
    : ViewController(parent), m_camera(camera), m_recorder(recorder), m_movie(std::move(movie)) {
    setTitle(tr("Camera"));
    m_video = new VideoView(this);
    m_video->setScale(VideoView::Scale::Fill);
    m_record = new RecordCircle(this);
    m_record->setToolTip(tr("Record"));
    m_record->setAccessibleName(tr("Record"));
    connect(m_record, &QAbstractButton::clicked, this, [this] { recordPressed(); });
    m_flash = new Button(Icon::FlashOff, tr("Flash"), this);
    m_flash->setTextColor(Qt::white);
    m_flash->onClick([this] { flashPressed(); });
    m_switch = new Button(Icon::SwitchCamera, tr("Switch camera"), this);
    m_switch->setTextColor(Qt::white);
    m_switch->onClick([this] { switchPressed(); });
    m_error = new QLabel(this);
    m_error->setFont(Theme::font(FontRole::Body, kErrorTextSize, QFont::DemiBold));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    Theme::setTextColor(m_error, Qt::white);
    m_error->hide();
    updateButtons();
}

// The take ends before the camera stops, as in viewWillDisappear. After that call m_started is
// false, so the camera isn't stopped a second time here.
CameraScreen::~CameraScreen() {
    if (recording()) m_recorder.stopRecordingVideo();
    if (m_started && m_camera) m_camera->stop();
}

bool CameraScreen::recording() const { return m_recorder.isRecordingVideo(); }

// A failed start leaves m_started false, so the next appearance tries again; a camera already
// started is not started twice.
void CameraScreen::viewWillAppear() {
    m_error->hide();
    if (!m_camera || !m_camera->hasCamera()) {
        showError(tr("No camera"));
    } else if (!m_started) {
        std::string reason;
        m_started = m_camera->start(&reason);
        if (!m_started) {
            // A camera the user may not open is a matter of the system's settings.
            showError(reason.starts_with(cameraErrorText(CameraError::PermissionDenied))
                          ? tr("We need permission for the camera.\nPlease go to your settings.")
                          : QString::fromStdString(reason));
        }
    }
    if (m_started) m_video->showCamera(m_camera);
    // A take that the camera's loss or a full disk ended shows at once.
    m_watch = uiScheduler().callEvery(kWatchSeconds, [this] { updateButtons(); });
    // Comes after the start, because the record button is enabled by m_started.
    updateButtons();
    layOut();
}

void CameraScreen::viewWillDisappear() {
    // Taken down in the reverse of use: the check, the take, the picture, and the camera they draw
    // on last.
    m_watch.reset();
    if (recording()) m_recorder.stopRecordingVideo();
    m_video->clear();
    if (m_started && m_camera) m_camera->stop();
    m_started = false;
}

void CameraScreen::showError(const QString& text) {
    m_error->setText(text);
    m_error->show();
    m_error->raise();
    layOut();
}

void CameraScreen::recordPressed() {
    // The recorder decides between stop and start, since the button's own checked state has
    // already flipped by now.
    if (recording()) {
        m_recorder.stopRecordingVideo();
    } else if (m_started) {
        m_recorder.startCameraTake(m_movie);  // a refusal is told by the application, with its reason
    }
    updateButtons();
}

void CameraScreen::flashPressed() {
    // A light the camera refuses to change leaves the button as it was.
    const bool on = !(m_camera && m_camera->flashOn());
    if (m_camera && m_camera->setFlash(on)) {
        m_flash->setIcon(on ? Icon::FlashOn : Icon::FlashOff);
        m_flash->setTextColor(on ? kFlashLit : QColor(Qt::white));
        m_flash->setToolTipAndName(on ? tr("Flash off") : tr("Flash"));
    }
}

void CameraScreen::switchPressed() {
    if (!m_camera) return;
    std::string reason;
    // A switch that fails without a reason shows nothing.
    if (!m_camera->switchToNext(&reason) && !reason.empty()) showError(QString::fromStdString(reason));
    updateButtons();
}

void CameraScreen::updateButtons() {
    const bool taking = recording();
    // setChecked doesn't send `clicked`, so this can't lead back into recordPressed.
    m_record->setChecked(taking);
    m_record->setToolTip(taking ? tr("Stop recording") : tr("Record"));
    m_record->setAccessibleName(m_record->toolTip());
    // A running take keeps the button enabled even without a started camera, so that it can still
    // be stopped.
    m_record->setEnabled(m_started || taking);
    // While a take runs only the record button shows.
    m_flash->setVisible(!taking && m_camera && m_camera->hasFlash());
    m_switch->setVisible(!taking && m_camera && m_camera->canSwitch());
    m_record->update();
}

void CameraScreen::layOut() {
    m_video->setGeometry(rect());
    // Keeps the picture beneath the buttons and the error text, which are its siblings.
    m_video->lower();
    m_record->setGeometry((width() - kRecordSide) / 2, height() - kRecordBottom - kRecordSide, kRecordSide,
                          kRecordSide);
    m_flash->setGeometry((width() - kFlashWidth) / 2, kTopMargin, kFlashWidth, kFlashHeight);
    m_switch->setGeometry(width() - kRightMargin - kSwitchWidth, kTopMargin, kSwitchWidth, kSwitchHeight);
    // On a page 400 wide the text gets 380 and starts at x 10; at 600 the limit of 480 applies and
    // it starts at 60.
    const int w = std::min(width() - 4 * kTopMargin, 480);
    m_error->setGeometry((width() - w) / 2, (height() - 80) / 2, w, 80);
}

void CameraScreen::resizeEvent(QResizeEvent*) { layOut(); }

void CameraScreen::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Qt::black); }

}  // namespace ov::ui
