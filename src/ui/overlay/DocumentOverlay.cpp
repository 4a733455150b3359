/*
 * Draws a PDF or picture over a host widget, with a strip of controls and a card for messages and
 * passwords, all three children of the host and deleted here. loadDocument() fills the page view
 * or puts the reason for failure on the card, which retryPassword() can answer for a protected
 * PDF. Two factors decide how the view looks: the document's opacity, forced to 1 by a tap on the
 * bar, and the fade of the whole overlay, which the strip shares and multiplies by its own
 * dimming. Choices such as a new file, opacity or closing go out through hooks, each called only
 * if set.
 */
#include "ui/overlay/DocumentOverlay.h"

#include <QEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/media/OverlayDocument.h"
#include "ui/controls/PinchBar.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/FileChooser.h"
#include "ui/kit/Gestures.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UserFolders.h"
#include "ui/overlay/PageView.h"

namespace ov::ui {

namespace {

constexpr int kButton = 44;
constexpr int kMargin = 6;
constexpr int kBarWidest = 180, kBarNarrowest = 72, kBarLabelled = 150;
constexpr double kTimerSeconds = 1.0;
constexpr double kTapTolerance = 1.0;  // percent: a press of the bar that moved less is a tap
constexpr int kPictureVectorWidth = 2048;

/// A picture through the image plug-ins; vector pictures are drawn 2048 pixels wide. A null image with `error`.
QImage readPicture(const QString& file, QString* error) {
    // `error` is written only when reading fails, and must not be null.
    QImageReader reader(file);
    // The orientation stored in a photo is applied on reading, so it is shown upright.
    reader.setAutoTransform(true);
    const QSize natural = reader.size();
    // The size has to be set before read(), so that a vector picture is rendered at that size and
    // not stretched afterwards. The height is limited to 8192: a 100 × 200 drawing becomes 2048 ×
    // 4096, but a 100 × 1000 one becomes 819 × 8192.
    if (reader.format() == "svg" && natural.width() > 0)
        reader.setScaledSize(natural.scaled(kPictureVectorWidth, kPictureVectorWidth * 4, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) *error = reader.errorString();
    return image;
}

}  // namespace

// Both build steps come before updateState(), which uses the bar and the buttons. The strip starts
// explicitly hidden, which is what makes shown() false until fadeTo() shows it.
DocumentOverlay::DocumentOverlay(QWidget* host, Scheduler& scheduler, Hooks hooks)
    : m_scheduler(scheduler), m_hooks(std::move(hooks)) {
    m_view = new PageView(host);
    m_view->setObjectName(QStringLiteral("overlayPages"));
    // Page changes are passed on for a PDF only, not for a picture.
    connect(m_view, &PageView::pageChanged, this, [this](int page) {
        if (m_hooks.pageChanged && m_view->showsPdf()) m_hooks.pageChanged(page);
    });
    buildStrip(host);
    buildCard(host);
    m_view->hide();
    m_strip->hide();
    m_card->hide();
    updateState();
}

// The view holds a pointer to m_pdf, so it is deleted in the body, while that member still exists.
DocumentOverlay::~DocumentOverlay() {
    // The views belong to the host; they go with the overlay.
    delete m_view;
    delete m_strip;
    delete m_card;
}

void DocumentOverlay::buildStrip(QWidget* host) {
    m_strip = new Card(host);
    m_strip->setObjectName(QStringLiteral("overlayStrip"));
    m_stripEffect = new QGraphicsOpacityEffect(m_strip);
    m_strip->setGraphicsEffect(m_stripEffect);
    auto* row = new QHBoxLayout(m_strip);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(0);
    // `action` may be null: the caller then connects the button itself, as for the page buttons,
    // whose methods return bool and so don't fit the pointer type, and for the options, which need
    // the button as argument.
    auto add = [&](Icon icon, const QString& name, void (DocumentOverlay::*action)()) {
        auto* b = new Button(icon, name, m_strip);
        b->setFixedSize(kButton, kButton);
        if (action) connect(b, &Button::clicked, this, action);
        row->addWidget(b);
        return b;
    };
    m_open = add(Icon::Folder, tr("Open a document"), &DocumentOverlay::openPressed);
    m_prev = add(Icon::SkipPrevious, tr("Previous page"), nullptr);
    m_next = add(Icon::SkipNext, tr("Next page"), nullptr);
    connect(m_prev, &Button::clicked, this, [this] { prevPage(); });
    connect(m_next, &Button::clicked, this, [this] { nextPage(); });
    m_scroll = add(Icon::Swap, tr("Scroll the document"), &DocumentOverlay::scrollPressed);
    m_scroll->setCheckable(true);
    m_bar = new PinchBar(m_strip);
    m_bar->setObjectName(QStringLiteral("overlayTransparency"));
    m_bar->setOrientation(Qt::Horizontal);
    m_bar->lineMode = true;
    m_bar->hideValue = false;
    m_bar->pinchEnabled = false;
    m_bar->alwaysShrink = true;
    m_bar->doubleTapDefault = true;
    m_bar->magneticDefault = false;
    m_bar->accelerateMode = true;
    m_bar->bgColor = QColor::fromRgbF(0.1f, 0.1f, 0.1f);
    m_bar->setSpan(0.05f);
    m_bar->setMinimumValue(0);
    m_bar->setMaximumValue(95);
    m_bar->setDefaultValue(50);
    m_bar->setDbScale(false);
    m_bar->setUnits(QStringLiteral("%"));
    m_bar->setIntegerSnap(true);
    m_bar->setLabel(tr("Transparency"));
    m_bar->setAccessibleName(tr("Transparency"));
    m_bar->setFixedHeight(kButton - 8);
    row->addWidget(m_bar, 1);
    // Moving the bar ends the forced full opacity, and does so before the hook runs, so that an
    // opacity set from there takes effect. The bar counts transparency and the hook takes opacity:
    // 40 % gives 0.6, and the end of the bar at 95 % leaves 0.05.
    connect(m_bar, &PinchBar::valueChanged, this, [this](float value) {
        m_forceNoTrans = false;
        if (m_hooks.setOpacity) m_hooks.setOpacity(1.0 - value * 0.01);
    });
    connect(m_bar, &PinchBar::touchDown, this, &DocumentOverlay::barPressed);
    connect(m_bar, &PinchBar::touchUpInside, this, &DocumentOverlay::barReleased);
    m_options = add(Icon::Tune, tr("Overlay options"), nullptr);
    connect(m_options, &Button::clicked, this, [this] {
        if (m_hooks.showOptions) m_hooks.showOptions(m_options);
    });
    m_close = add(Icon::Close, tr("Close the overlay"), &DocumentOverlay::closePressed);
    // A hold on a page button goes to the first or the last page.
    for (Button* b : {m_prev, m_next}) {
        auto* hold = new LongPressGesture(b);
        hold->handler = [this, b](Gesture& g) {
            if (g.state() != Gesture::State::Began || !m_view) return;
            if (b == m_next)
                m_view->lastPage();
            else
                m_view->firstPage();
        };
    }
    // A press goes to the child under the pointer first, so the strip's own filter would miss it;
    // each child is watched too. This must stay after the last child is made, as findChildren()
    // sees only those that exist.
    m_strip->installEventFilter(this);
    for (QWidget* child : m_strip->findChildren<QWidget*>())
        child->installEventFilter(this);
}

void DocumentOverlay::buildCard(QWidget* host) {
    m_card = new Card(host);
    m_card->setObjectName(QStringLiteral("overlayMessage"));
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(16, 12, 16, 12);
    m_cardText = new QLabel(m_card);
    m_cardText->setWordWrap(true);
    m_cardText->setAlignment(Qt::AlignCenter);
    m_cardText->setStyleSheet(QStringLiteral("color: white;"));
    column->addWidget(m_cardText);
    m_password = new QLineEdit(m_card);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(tr("Password"));
    m_password->setAccessibleName(tr("Password"));
    column->addWidget(m_password);
    // showStatus() and loadDocument() reach this button with findChild<Button*>(), which takes the
    // first match; a second Button in the card could be shown and hidden in its place.
    auto* open = new Button(tr("Open"), m_card);
    open->setObjectName(QStringLiteral("overlayPasswordOpen"));
    column->addWidget(open, 0, Qt::AlignHCenter);
    connect(open, &Button::clicked, this, &DocumentOverlay::retryPassword);
    connect(m_password, &QLineEdit::returnPressed, this, &DocumentOverlay::retryPassword);
}

Button* DocumentOverlay::button(const QString& accessibleName) const {
    for (Button* b : m_strip->findChildren<Button*>())
        if (b->accessibleName() == accessibleName) return b;
    return nullptr;
}

// isVisibleTo() asks whether the card would show if its parent did, so the message can be read
// even while the host's window is hidden.
QString DocumentOverlay::message() const {
    return m_card->isVisibleTo(m_card->parentWidget()) ? m_cardText->text() : QString();
}

// The file is remembered even when it fails to open, since retryPassword() opens it again from
// m_file.
void DocumentOverlay::loadDocument(const std::filesystem::path& file, int page) {
    m_file = file;
    // The view lets go of its pages before the PDF behind them is closed.
    m_view->clear();
    m_pdf.close();
    showStatus(DocumentStatus::None);
    if (file.empty()) return;
    const QString name = QString::fromStdString(file.string());
    if (OverlayDocument::isPdf(file)) {
        const DocumentStatus status = m_pdf.open(name);
        showStatus(status);
        // With any other status the view stays empty and the card says why, or asks for the
        // password.
        if (status == DocumentStatus::Ready) m_view->showPdf(&m_pdf, page);
    } else if (QFileInfo::exists(name)) {
        QString error;
        QImage picture = readPicture(name, &error);
        if (picture.isNull()) {
            // No DocumentStatus carries the reader's error text, so the card is filled here and
            // not by showStatus(). If the overlay is hidden, the text waits: fadeTo() shows the
            // card whenever it has text.
            m_cardText->setText(tr("The picture can't be opened: %1.").arg(error));
            m_password->hide();
            m_card->findChild<Button*>()->hide();
            m_card->setVisible(shown());
            m_card->adjustSize();
            placeStrip();
        } else {
            m_view->showPicture(std::move(picture));
        }
    }
    updateState();
}

QString DocumentOverlay::statusText(DocumentStatus status) {
    switch (status) {
        case DocumentStatus::Damaged:
            return tr("The document can't be opened: it is damaged or not a PDF.");
        case DocumentStatus::Empty:
            return tr("The document can't be opened: it is empty.");
        case DocumentStatus::NeedsPassword:
            return tr("The document is protected by a password.");
        case DocumentStatus::WrongPassword:
            return tr("The password is not right. Try again.");
        // An empty text means there is nothing to report; showStatus() hides the card for it.
        default:
            return {};
    }
}

// An empty answer means no problem was found. A PDF that needs a password counts as usable here,
// because it can be unlocked on the card once loaded.
QString DocumentOverlay::problemWith(const std::filesystem::path& file) {
    const QString name = QString::fromStdString(file.string());
    // A pipe or a device would be read for ever: only a file is a document.
    std::error_code ec;
    // The type is looked up before anything is opened. If the lookup itself fails, `ec` is set,
    // this test is passed over and the reading below gives the answer.
    if (const auto type = std::filesystem::status(file, ec).type(); !ec && type != std::filesystem::file_type::regular)
        return tr("It is a folder, a pipe or a device, not a document.");
    if (OverlayDocument::isPdf(file)) {
        const DocumentStatus status = PdfPages::probe(name);
        return status == DocumentStatus::Damaged || status == DocumentStatus::Empty ? statusText(status) : QString();
    }
    QString error;
    if (readPicture(name, &error).isNull()) return tr("The picture can't be opened: %1.").arg(error);
    return {};
}

void DocumentOverlay::showStatus(DocumentStatus status) {
    const QString text = statusText(status);
    const bool asksPassword = status == DocumentStatus::NeedsPassword || status == DocumentStatus::WrongPassword;
    m_cardText->setText(text);
    m_password->setVisible(asksPassword);
    m_card->findChild<Button*>()->setVisible(asksPassword);
    // What was typed stays in the field after a wrong password, so it can be corrected, and is
    // wiped as soon as the status no longer asks for one.
    if (!asksPassword) m_password->clear();
    m_card->setProperty("wanted", !text.isEmpty());
    m_card->setVisible(!text.isEmpty() && shown());
    // The card's height follows its text and the fields in it, so it is measured and centred again
    // for each status.
    m_card->adjustSize();
    placeStrip();
    // The focus is taken only when the field can be seen; a document loaded into a hidden overlay
    // leaves it where it was.
    if (asksPassword && m_card->isVisible()) m_password->setFocus();
}

void DocumentOverlay::retryPassword() {
    if (m_file.empty() || m_password->text().isEmpty()) return;
    const QString password = m_password->text();
    const DocumentStatus status = m_pdf.open(QString::fromStdString(m_file.string()), password);
    showStatus(status);
    if (status == DocumentStatus::Ready) m_view->showPdf(&m_pdf, 0);
    updateState();
}

// While full opacity is forced, the new value is only stored; it shows once the forcing ends.
void DocumentOverlay::setDocOpacity(double opacity) {
    m_docOpacity = std::clamp(opacity, 0.0, 1.0);
    updateWithOpacity(m_forceNoTrans ? 1.0 : m_docOpacity);
}

// Takes the document's opacity without the fade, so a fully opaque document gets input even
// halfway through a fade. Below 1, input is switched off unless the scroll button has allowed it.
void DocumentOverlay::updateWithOpacity(double opacity) {
    m_view->setOpacity(opacity * m_fade);
    // An exact comparison works here: 1.0 arrives as a literal, from the clamp, or from the bar at
    // 0, where 1.0 − 0 × 0.01 is exactly 1.
    if (opacity == 1.0) {
        m_view->setTakesInput(true);
        m_scroll->setChecked(true);
    } else if (!m_canInteract) {
        m_view->setTakesInput(false);
        m_scroll->setChecked(false);
    }
}

void DocumentOverlay::setAutoHideControls(bool on) {
    m_autoHide = on;
    // m_autoHide is already false here, so the wake-up below brings the strip back without
    // starting the timer again.
    if (!on) m_hideTimer.reset();
    wakeUpControls();
}

void DocumentOverlay::updateTransparency() {
    // Rounded to whole percent to match the bar's integer snap: an opacity of 0.6 shows as 40.
    m_bar->setValue(m_forceNoTrans ? 0.0f : float(std::lround((1.0 - m_docOpacity) * 100.0)));
    m_bar->update();
}

void DocumentOverlay::updateState() {
    updateTransparency();
    m_prev->setChecked(false);
    m_next->setChecked(false);
    m_view->setPdfOptions(m_twoUp, m_horizontal);
    const bool hasDocument = m_view->showsPdf() || m_view->showsPicture();
    m_prev->setEnabled(hasDocument);
    m_next->setEnabled(hasDocument);
    m_scroll->setEnabled(hasDocument);
}

void DocumentOverlay::wakeUpControls() {
    if (m_controlsHidden) {
        m_controlsHidden = false;
        // The tween starts from the present dimming, so a strip touched halfway through its
        // dimming brightens from there without a jump.
        m_dimTween.start(m_strip, m_stripDim, 1.0, kWakeSeconds, [this](double v) {
            m_stripDim = v;
            applyStripAlpha();
        });
    }
    // One repeating timer serves all touches: a further touch only moves m_lastTouchTime, and the
    // timer is started again only after it was reset.
    if (!m_hideTimer.active() && m_autoHide)
        m_hideTimer = m_scheduler.callEvery(kTimerSeconds, [this] { hideControlsIfNecessary(); });
    m_lastTouchTime = m_scheduler.now();
}

void DocumentOverlay::hideControlsIfNecessary() {
    // Checked once a second, so the strip dims up to about a second later than kDimAfterSeconds
    // after the last touch.
    if (m_controlsHidden || m_scheduler.now() - m_lastTouchTime <= kDimAfterSeconds) return;
    m_controlsHidden = true;
    m_dimTween.start(m_strip, m_stripDim, kDimmedAlpha, kDimSeconds, [this](double v) {
        m_stripDim = v;
        applyStripAlpha();
    });
    // Nothing is left to check while the strip is dimmed; wakeUpControls() starts the timer again.
    m_hideTimer.reset();
}

// While the dimming is being animated this gives the value it is heading for, not the one on
// screen.
double DocumentOverlay::stripAlpha() const {
    return m_fade * (m_dimTween.running() ? m_dimTween.endValue() : m_stripDim);
}

// The fade and the dimming are kept apart and multiplied, so both can run at once without
// overwriting each other.
void DocumentOverlay::applyStripAlpha() { m_stripEffect->setOpacity(m_fade * m_stripDim); }

bool DocumentOverlay::nextPage() { return m_view->nextPage(); }

bool DocumentOverlay::prevPage() { return m_view->prevPage(); }

void DocumentOverlay::openPressed() {
    // The chooser may answer after the overlay is gone, so the callback holds a QPointer and does
    // nothing then. An empty name, as from a cancelled choice, is dropped.
    auto chosen = [self = QPointer(this)](const QString& file) {
        if (self && !file.isEmpty() && self->m_hooks.picked) self->m_hooks.picked(file);
    };
    if (m_hooks.chooseFile) {
        m_hooks.chooseFile(m_strip, chosen);
        return;
    }
    FileChoice choice;
    choice.title = tr("Open a Document");
    choice.folder = userFolder(QStandardPaths::DocumentsLocation);
    choice.patterns = {QStringLiteral("*.pdf"),  QStringLiteral("*.png"),  QStringLiteral("*.jpg"),
                       QStringLiteral("*.jpeg"), QStringLiteral("*.webp"), QStringLiteral("*.svg"),
                       QStringLiteral("*.gif"),  QStringLiteral("*.bmp"),  QStringLiteral("*.tif"),
                       QStringLiteral("*.tiff")};
    chooseFile(m_strip, choice, chosen);
}

void DocumentOverlay::closePressed() {
    if (m_hooks.setEnabled) m_hooks.setEnabled(false);
    // Brings the strip back to full strength so it is not still dimmed when next shown. The timer
    // is reset after this call, because waking may have just started it.
    wakeUpControls();
    m_hideTimer.reset();
}

void DocumentOverlay::scrollPressed() {
    m_canInteract = !m_canInteract;
    // The click has already toggled the checkable button, so its state is set again from the
    // facts: it stays checked when the document is fully opaque, where the view's opacity equals
    // the fade, since input is then on anyway.
    m_scroll->setChecked(m_canInteract || m_view->opacity() >= m_fade);
    if (m_canInteract)
        m_view->setTakesInput(true);
    else
        updateWithOpacity(m_forceNoTrans ? 1.0 : m_docOpacity);
}

void DocumentOverlay::barPressed() { m_valueOnPress = m_bar->value(); }

// A tap switches between full opacity and the set one. With the bar at 40, the first tap shows the
// document at 1 and the bar at 0; the second returns to 0.6 and 40. If the set opacity is 1
// itself, the second tap goes to 0.5, as otherwise nothing would change.
void DocumentOverlay::barReleased() {
    if (std::abs(m_bar->value() - m_valueOnPress) < kTapTolerance) {
        m_forceNoTrans = !m_forceNoTrans;
        if (m_forceNoTrans)
            updateWithOpacity(1.0);
        else if (m_docOpacity == 1.0)
            setDocOpacity(0.5);
        else
            updateWithOpacity(m_docOpacity);
        updateState();
    }
}

void DocumentOverlay::panBegan() { m_panStart = m_hooks.storedOpacity ? m_hooks.storedOpacity() : m_docOpacity; }

void DocumentOverlay::panMoved(double dy) {
    // `dy` is the whole distance since panBegan(), not a step: m_panStart stays fixed during the
    // pan.
    const double opacity = std::clamp(m_panStart - kPanOpacityPerPixel * dy, kMinPanOpacity, 1.0);
    if (m_hooks.setOpacity) m_hooks.setOpacity(opacity);
    updateTransparency();
}

void DocumentOverlay::setGeometry(const QRect& area) {
    m_area = area;
    m_view->setGeometry(area);
    placeStrip();
}

void DocumentOverlay::placeStrip() {
    if (m_area.isEmpty()) return;
    // Six buttons of 44 and the row's side margins of 4 each make 272. An area 400 wide leaves the
    // bar 400 − 12 − 272 = 116, too narrow for its label. One 320 wide leaves 36, raised to 72,
    // and the strip is then held to 308.
    const int buttons = 6 * kButton + 8;
    const int barWidth = std::clamp(m_area.width() - 2 * kMargin - buttons, kBarNarrowest, kBarWidest);
    m_bar->setFixedWidth(barWidth);
    // A narrow bar keeps room for its value; its name stays with the screen reader.
    m_bar->setLabel(barWidth < kBarLabelled ? QString() : tr("Transparency"));
    const int w = std::min(buttons + barWidth, m_area.width() - 2 * kMargin);
    m_strip->setGeometry(m_area.x() + (m_area.width() - w) / 2, m_area.y() + kMargin, w, kButton + 4);
    const QSize card(std::min(360, m_area.width() - 4 * kMargin), m_card->sizeHint().height());
    m_card->setGeometry(QRect(
        QPoint(m_area.x() + (m_area.width() - card.width()) / 2, m_area.y() + (m_area.height() - card.height()) / 2),
        card));
}

bool DocumentOverlay::shown() const {
    // Also while it fades in: a message given meanwhile shows with the rest.
    return m_strip->isVisibleTo(m_strip->parentWidget());
}

// Alpha 0 hides the overlay, and anything above shows it. The widgets are shown before the tween
// starts, because the test for animating needs a visible strip.
void DocumentOverlay::fadeTo(double alpha, bool animated) {
    auto apply = [this](double v) {
        m_fade = v;
        updateWithOpacity(m_forceNoTrans ? 1.0 : m_docOpacity);
        applyStripAlpha();
    };
    const bool showing = alpha > 0;
    if (showing) {
        m_view->show();
        m_strip->show();
        m_card->setVisible(!m_cardText->text().isEmpty());
        raise();
    }
    auto done = [this, showing](bool finished) {
        // A fade-out that was cut short hides nothing, so a fade-in that replaces it keeps its
        // widgets.
        if (finished && !showing) {
            m_view->hide();
            m_strip->hide();
            m_card->hide();
        }
    };
    if (animated && m_strip->isVisible()) {
        m_fadeTween.start(m_strip, m_fade, alpha, kFadeSeconds, apply, done);
    } else {
        // A fade still running is stopped first, or its next step would overwrite the value set
        // here.
        m_fadeTween.stop();
        apply(alpha);
        done(true);
    }
}

// The order matters: the card must lie above the page, and the strip above both, so its buttons
// stay within reach.
void DocumentOverlay::raise() {
    m_view->raise();
    m_card->raise();
    m_strip->raise();
}

bool DocumentOverlay::eventFilter(QObject* watched, QEvent* event) {
    // A touch on the strip wakes it (and does not take the touch).
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin) wakeUpControls();
    return QObject::eventFilter(watched, event);
}

}  // namespace ov::ui
