/*
 * Shows how long the current tuning group has lasted and how well in tune it was, fed by follow()
 * at each step of the display. The opacity of the seconds label doubles as the state: 0 while no
 * group shows, 1 for the group being played, 0.5 once its note has ended. follow() reads it to
 * decide whether the bar and label need to change, so other code that sets this opacity also
 * changes what follow() does next.
 */
#include "ui/sounds/TuningGroupLine.h"

#include "quilaudio/pitch/AudioTuner.h"
#include "ui/common/NoteReading.h"
#include "ui/common/StatsHint.h"
#include "ui/controls/PitchStatsBar.h"
#include "ui/kit/Animation.h"
#include "ui/kit/Gestures.h"
#include "ui/kit/Theme.h"

#include <QCoreApplication>
#include <QLabel>

#include <cmath>

namespace ov::ui {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("SoundsPage", text); }
}  // namespace

TuningGroupLine::TuningGroupLine(QWidget* page, std::function<void()> holdOptions, std::function<void()> tapped)
    : m_page(page), m_bar(new PitchStatsBar(page)), m_seconds(new QLabel(page)), m_hint(new StatsHint(page)) {
    m_bar->setAccessibleName(tr("In-tune share of the notes played"));
    m_bar->setShowText(false);
    m_bar->setToolTip(tr("Hold for the statistics bar's options"));
    m_bar->setAttribute(Qt::WA_TransparentForMouseEvents, false);  // a bar that answers taps and holds here
    setOpacity(m_bar, 0.4);
    auto* hold = new LongPressGesture(m_bar, kHoldSeconds);
    // Both callbacks may be empty, so they are tested on each gesture.
    hold->handler = [holdOptions = std::move(holdOptions)](Gesture& g) {
        if (g.state() == Gesture::State::Began && holdOptions) holdOptions();
    };
    auto* tap = new TapGesture(m_bar);
    tap->handler = [tapped = std::move(tapped)](Gesture& g) {
        if (g.state() == Gesture::State::Ended && tapped) tapped();
    };
    m_seconds->setFont(Theme::font(FontRole::Caption));
    Theme::setTextColor(m_seconds, colors::kCaption);
    m_seconds->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setOpacity(m_seconds, 0.0);
}

TuningGroupLine::~TuningGroupLine() = default;

QLabel* TuningGroupLine::hint() const { return m_hint->label(); }

void TuningGroupLine::setVisible(bool visible) {
    m_bar->setVisible(visible);
    m_seconds->setVisible(visible);
    m_hint->setAllowed(visible);
}

void TuningGroupLine::setGeometry(const QRect& line) {
    // Room for five digits: a note held in one tuning group passes a thousand seconds in a long practice.
    const int width = m_seconds->fontMetrics().horizontalAdvance(QStringLiteral("00000 ") + tr("sec"));
    m_bar->setGeometry(line.adjusted(0, 0, -width - metrics::kGrid, 0));
    // QRect::right() is x + width - 1, hence the + 1: in a line from 0 that is 300 wide, a label
    // of 60 starts at 240 and ends flush with the line.
    m_seconds->setGeometry(line.right() - width + 1, line.y(), width, line.height());
    // The hint shows while the seconds don't: it may take their room too, so that it is never cut short.
    m_hint->label()->setGeometry(line);
    m_hint->label()->raise();
}

void TuningGroupLine::follow(const NoteReading& reading, const QuilAudio::TunerState& state) {
    // Asks about the bar relative to the page, so what counts is setVisible() here and not whether
    // the page itself is on screen.
    if (!m_bar->isVisibleTo(m_page)) return;
    if (reading.hasNote && reading.steady) {
        // A rate of 0 would divide by zero, so 1 stands in for it.
        const double rate = state.analysisRate > 0 ? state.analysisRate : 1.0;
        // 24000 samples at a rate of 48000 make 0.5 s, too short to show; 48000 make 1 s, which
        // shows.
        const double g = double(state.tuneGroupSamples) / rate;
        m_hint->follow(true, g);
        if (g > kShownSeconds) {
            m_bar->setInTuneRatio(state.inTuneShare, state.outTuneShare, state.farOutShare);
            m_seconds->setText(QStringLiteral("%1 %2").arg(std::lround(g), 2).arg(tr("sec")));
            // Also true at 0.5, so a line dimmed between notes brightens again here.
            if (opacityOf(m_seconds) < 1.0) {
                setOpacity(m_bar, 0.9);
                m_bar->setShowText(true);
                setOpacity(m_seconds, 1.0);
            }
        } else if (opacityOf(m_seconds) > 0.0) {
            setOpacity(m_bar, 0.6);
            m_bar->setShowText(false);
            setOpacity(m_seconds, 0.0);
        }
    } else if (opacityOf(m_seconds) > 0.0) {
        // Between notes the last group stays, dimmed.
        setOpacity(m_seconds, 0.5);
        setOpacity(m_bar, 0.6);
    }
}

}  // namespace ov::ui
