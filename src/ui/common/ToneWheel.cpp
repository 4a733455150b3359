/*
 * Draws a wheel of twelve pitch-class sectors and turns touches on it into calls on m_player,
 * which holds the octave, the markers and the hint text. Touches go from PlayTouches to the
 * player; its changed signal comes back to refresh(), which copies the player's state into the
 * labels and buttons and asks for a repaint. The wheel itself keeps the geometry, the
 * detected-note pointer and the fading, where m_revealed is the state aimed at and m_alpha the
 * opacity reached so far.
 */
#include "ui/common/ToneWheel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "app/voices/ToneVoices.h"
#include "ui/common/NoteInput.h"
#include "ui/common/PlayTouches.h"
#include "ui/common/ToneWheelMath.h"
#include "ui/common/ToneWheelView.h"
#include "ui/kit/Button.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

namespace ov::ui {

namespace {
const QColor kWhiteSector = colors::grey(0.16);
const QColor kBlackSector = colors::grey(0.11);
const QColor kSectorEdge = colors::grey(0.07);
// Translucent, so the sector's own shade shows through and a sounding black key stays darker than
// a white one.
const QColor kSounding = colors::rgb(0.5, 0.7, 1.0, 0.55);
const QColor kSoundingRoot = colors::rgb(0.5, 0.7, 1.0, 0.85);
const QColor kRootEdge = colors::grey(0.95);
constexpr double kRimWidth = 3;
constexpr double kPointerWidth = 6;
constexpr double kPointerDegrees = 10;  // the pointer's arc
constexpr int kOctaveRowHeight = metrics::kTouch + metrics::kGrid;
constexpr int kHintHeight = 24;
// Room for the two buttons and the octave number between them, with a gap on either side of the
// number.
constexpr int kOctaveColumnHeight = 3 * metrics::kTouch + 2 * metrics::kGrid;  ///< the steps stood upright

bool isBlackKey(int pc) { return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10; }
}  // namespace

/// The circle itself: sectors and markers, the note names above them, and the touches.
class ToneWheel::Area : public QWidget {
public:
    Area(ToneWheel& wheel) : QWidget(&wheel), m_wheel(wheel) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAccessibleName(tr("Tone wheel"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_wheel.m_alpha <= 0) return;  // faded: nothing shows, so nothing is drawn
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_wheel.m_alpha);
        const double w = width();
        const QPointF c(w / 2, height() / 2.0);
        // The rim's width is kept free all round, so the thick edge of a sounding root isn't cut
        // off at the widget's border.
        const double outer = std::min(w, double(height())) / 2 - kRimWidth;
        const double inner = w * double(wheel::kCentreRatio);
        const QRectF outerBox(c.x() - outer, c.y() - outer, 2 * outer, 2 * outer);
        const QRectF innerBox(c.x() - inner, c.y() - inner, 2 * inner, 2 * inner);
        const auto markers = m_wheel.m_player.markers();
        for (int pc = 0; pc < 12; ++pc) {
            // Qt counts degrees anticlockwise from 3 o'clock; the wheel clockwise from 12.
            const double start = 90.0 - pc * double(wheel::kSectorDegrees) - wheel::kSectorDegrees / 2.0;
            QPainterPath path;
            // With sectors of 30 degrees, pitch class 0 runs from 75 to 105 and so is centred on
            // the top, and pitch class 3 runs from -15 to 15, centred on 3 o'clock.
            path.arcMoveTo(outerBox, start);
            path.arcTo(outerBox, start, wheel::kSectorDegrees);
            // The inner arc is swept backwards, so the path goes round the ring segment. arcTo()
            // adds the first straight side itself, and closing the path adds the second.
            path.arcTo(innerBox, start + wheel::kSectorDegrees, -wheel::kSectorDegrees);
            path.closeSubpath();
            p.setPen(QPen(kSectorEdge, 2));
            p.setBrush(isBlackKey(pc) ? kBlackSector : kWhiteSector);
            p.drawPath(path);
            // The highlight is painted over the finished sector. The loop stops at the first
            // marker of this pitch class, since a second translucent layer would make the colour
            // stronger.
            for (const auto& m : markers)
                if (m.pitchClass == pc) {
                    p.setBrush(m.root ? kSoundingRoot : kSounding);
                    p.setPen(m.root ? QPen(kRootEdge, kRimWidth) : Qt::NoPen);
                    p.drawPath(path);
                    break;
                }
        }
        if (m_wheel.m_pointerShown) {
            // The arc lies just within the centre hole. Its stroke reaches 3 pixels to either side
            // of r, which leaves a gap of 3 to the sectors.
            const double r = inner - kPointerWidth;
            const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
            p.setPen(QPen(m_wheel.m_pointerInTune ? colors::kInTune : colors::kAccent, kPointerWidth, Qt::SolidLine,
                          Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            const double start = 90.0 - m_wheel.m_pointerDegrees - kPointerDegrees / 2;
            // drawArc() takes sixteenths of a degree: a pointer at 0 degrees starts at 85, passed
            // as 1360, and spans 10 degrees, passed as 160.
            p.drawArc(box, int(start * 16), int(kPointerDegrees * 16));
        }
    }

private:
    ToneWheel& m_wheel;
};

ToneWheel::ToneWheel(NoteInput& input, ToneWheelOptions options, QWidget* parent)
    : QWidget(parent), m_player(input, options) {
    m_area = new Area(*this);
    m_labels = new ToneWheelView(m_area);
    m_touches = new PlayTouches(m_area);
    m_touches->handler = [this](const QList<PlayTouches::Touch>& touches) {
        // A batch can mix phases, so it is sorted into one list for each phase. The player then
        // gets whole groups, in the order began, moved, ended, cancelled, with no call for an
        // empty group.
        QList<ToneWheelPlayer::Touch> began, moved;
        QList<int> ended, cancelled;
        for (const auto& t : touches) {
            switch (t.phase) {
                case PlayTouches::Phase::Began:
                    began.append({t.id, t.pos, t.tapCount});
                    break;
                case PlayTouches::Phase::Moved:
                    moved.append({t.id, t.pos, 1});
                    break;
                case PlayTouches::Phase::Ended:
                    ended.append(t.id);
                    break;
                case PlayTouches::Phase::Cancelled:
                    cancelled.append(t.id);
                    break;
            }
        }
        if (!began.isEmpty()) m_player.touchesBegan(began);
        if (!moved.isEmpty()) m_player.touchesMoved(moved);
        if (!ended.isEmpty()) m_player.touchesEnded(ended);
        if (!cancelled.isEmpty()) m_player.touchesCancelled(cancelled);
    };

    m_hint = new QLabel(this);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setFont(Theme::font(FontRole::Caption));
    Theme::setTextColor(m_hint, colors::kCaption);
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_octaveRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_octaveRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(metrics::kGrid);
    m_down = new Button(Icon::Remove, tr("Octave down"), m_octaveRow);
    m_up = new Button(Icon::Add, tr("Octave up"), m_octaveRow);
    m_octaveLabel = new QLabel(m_octaveRow);
    m_octaveLabel->setAlignment(Qt::AlignCenter);
    m_octaveLabel->setFont(Theme::font(FontRole::Title));
    m_octaveLabel->setMinimumWidth(metrics::kTouch);
    m_octaveLabel->setAccessibleName(tr("Octave"));
    Theme::setTextColor(m_octaveLabel, colors::kText);
    row->addStretch();
    row->addWidget(m_down);
    row->addWidget(m_octaveLabel);
    row->addWidget(m_up);
    row->addStretch();
    m_down->onClick([this] { m_player.shiftOctave(-1); });
    m_up->onClick([this] { m_player.shiftOctave(+1); });
    if (!options.octaveMovesNotes) {
        // Held past a second while sustain is on, an octave button moves the sustained notes as well.
        for (auto [button, step] : {std::pair{m_down, -12.0f}, std::pair{m_up, 12.0f}}) {
            // A structured binding is copied into the lambda by name here, which gives each button
            // its own step of 12 semitones up or down. The input is held by reference and must
            // outlive the wheel.
            connect(button, &QAbstractButton::pressed, this, [this, step = step, &input] {
                if (!input.voices().isSustained()) return;
                m_octaveHold = uiScheduler().callAfter(ToneWheelPlayer::kOctaveHoldSeconds,
                                                       [&input, step] { input.voices().replayAllNotes(step, false); });
            });
            // Letting go drops the waiting call, so a short press leaves the sustained notes where
            // they are.
            connect(button, &QAbstractButton::released, this, [this] { m_octaveHold.reset(); });
        }
    }

    connect(&m_player, &ToneWheelPlayer::changed, this, [this] {
        refresh();
        scheduleFade();
    });
    connect(&m_player, &ToneWheelPlayer::revealRequested, this, &ToneWheel::reveal);
    // Played notes that change elsewhere only redraw the wheel. The wait before fading starts
    // again only through the player's own changed signal.
    connect(&input.voices(), &ToneVoices::playedNotesChanged, this, &ToneWheel::refresh);
    refresh();
}

ToneWheel::~ToneWheel() = default;

QRect ToneWheel::wheelRect() const { return m_area->geometry(); }

void ToneWheel::setCentreWidget(QWidget* widget) {
    // The old widget is detached and not deleted, so from here on its owner has to be someone
    // other than the wheel.
    if (m_centre) m_centre->setParent(nullptr);
    m_centre = widget;
    if (widget) {
        widget->setParent(m_area);
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Qt hides a widget when its parent changes, so it has to be shown again. As the newest
        // child it would also cover the note names, hence the raise.
        widget->show();
        m_labels->raise();
    }
    layoutParts();
}

void ToneWheel::setOctaveRowVisible(bool on) {
    m_octaveRowVisible = on;
    m_octaveRow->setVisible(on);
    layoutParts();
}

void ToneWheel::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutParts();
}

void ToneWheel::layoutParts() {
    // Below the wheel, or upright at its right (the wheel stays centred, so the room is kept on both sides).
    const int besideRoom = 2 * (metrics::kTouch + metrics::kGrid);
    // Both sizes are worked out first, and the larger wheel wins. With the octave row hidden, a
    // widget of 300 by 400 gives min(300, 376), a side of 300.
    const int underSide = std::min(width(), height() - kHintHeight - (m_octaveRowVisible ? kOctaveRowHeight : 0));
    const int besideSide = std::min(width() - besideRoom, height() - kHintHeight);
    // The upright column is used only where it makes the wheel larger and the wheel is at least as
    // tall as the column.
    const bool beside = m_octaveRowVisible && besideSide > underSide && besideSide >= kOctaveColumnHeight;
    // A very small widget makes these sizes negative, and the wheel then gets a side of 0.
    const int side = std::max(0, beside ? besideSide : underSide);
    const QRect square((width() - side) / 2, 0, side, side);
    m_area->setGeometry(square);
    m_labels->setGeometry(m_area->rect());
    // The player works with the same square that paintEvent() draws in, so this has to follow each
    // change of geometry.
    m_player.setSize(QSizeF(square.size()));
    if (m_centre) {
        // An inner radius of 50 gives a diameter of 100 and a square of 70, whose corners stay
        // within the circle.
        const int inner = int(side * double(wheel::kCentreRatio) * 2 / std::sqrt(2.0));  // the square in the centre
        m_centre->setGeometry((side - inner) / 2, (side - inner) / 2, inner, inner);
    }
    // QRect::bottom() is the last row inside the rectangle, so a side of 300 gives 299 and the
    // hint starts at 300.
    m_hint->setGeometry(0, square.bottom() + 1, width(), kHintHeight);
    // The cast relies on the constructor having given the row a QHBoxLayout. Turning its direction
    // moves the same widgets, so no second set is needed for the upright form.
    auto* steps = static_cast<QBoxLayout*>(m_octaveRow->layout());
    if (beside) {
        steps->setDirection(QBoxLayout::BottomToTop);  // up is up
        m_octaveRow->setGeometry(square.right() + 1 + metrics::kGrid, square.center().y() - kOctaveColumnHeight / 2,
                                 metrics::kTouch, kOctaveColumnHeight);
    } else {
        steps->setDirection(QBoxLayout::LeftToRight);
        m_octaveRow->setGeometry(0, square.bottom() + 1 + kHintHeight, width(), kOctaveRowHeight);
    }
}

// Everything is read afresh from the player, so this may be called at any time and as often as
// needed. At the lowest or highest octave the button that would go further is disabled.
void ToneWheel::refresh() {
    m_octaveLabel->setText(QString::number(m_player.octave()));
    m_down->setEnabled(m_player.octave() > ToneWheelPlayer::kLowestOctave);
    m_up->setEnabled(m_player.octave() < ToneWheelPlayer::kHighestOctave);
    m_hint->setText(m_player.hint());
    m_area->update();
}

void ToneWheel::setDetectedNote(bool shown, double degrees, bool inTune) {
    // Skips the repaint when nothing visible changes. While the pointer is hidden, a new angle or
    // tuning state makes no difference.
    if (shown == m_pointerShown && (!shown || (degrees == m_pointerDegrees && inTune == m_pointerInTune))) return;
    m_pointerShown = shown;
    m_pointerDegrees = degrees;
    m_pointerInTune = inTune;
    m_area->update();
}

void ToneWheel::reveal() {
    m_player.setFaded(false);
    // A wheel that is fully shown needs nothing more. One caught halfway through fading starts
    // from the present m_alpha, so its opacity doesn't jump.
    if (m_revealed && !m_fade.running()) return;
    m_revealed = true;
    m_fade.start(this, m_alpha, 1.0, kRevealSeconds, [this](double a) {
        m_alpha = a;
        m_area->update();
        m_labels->setVisible(a > 0);
    });
    emit revealedChanged(true);
    scheduleFade();
}

void ToneWheel::fadeAway() {
    if (!m_revealed) return;
    // Set at the start of the fade and not at its end, so a reveal() during the fade sees a wheel
    // on its way out and brings it back.
    m_revealed = false;
    m_fade.start(
        this, m_alpha, 0.0, kRevealSeconds,
        [this](double a) {
            m_alpha = a;
            m_area->update();
        },
        [this](bool finished) {
            // Only a fade that ran to its end marks the player as faded and hides the names; an
            // interrupted one leaves both to reveal().
            if (finished) m_player.setFaded(true);
            if (finished) m_labels->setVisible(false);
        });
    emit revealedChanged(false);
}

void ToneWheel::scheduleFade() {
    // A wait of 0 or less means the wheel never fades by itself.
    const double after = m_player.options().fadeSeconds;
    if (after <= 0 || !m_revealed) return;
    // Each use starts the wait again; a held note keeps the wheel until it is let go.
    m_fadeTimer = uiScheduler().callAfter(after, [this] {
        // A note still pressed starts the full wait again: with 5 seconds, a held note is looked
        // at every 5 seconds until it is let go.
        if (m_player.notePressTime() > 0)
            scheduleFade();
        else
            fadeAway();
    });
}

void ToneWheel::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // Only the note names are repainted here; the texts set in the constructor and in refresh()
    // aren't renewed by this.
    if (e->type() == QEvent::LanguageChange) m_labels->update();
}

void ToneWheel::releaseTouches() { m_touches->cancelAll(); }

// Goes further than releaseTouches(): once the touches are cancelled, the player's own state is
// reset too.
void ToneWheel::cancelTouches() {
    m_touches->cancelAll();
    m_player.reset();
}

}  // namespace ov::ui
