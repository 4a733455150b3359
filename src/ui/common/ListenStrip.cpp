/*
 * Shows and switches the listen mode, its guide intervals and its options. The controls hold no
 * state of their own: a click writes to the config, the session's guides or the listen mode, and
 * `refresh` then reads everything back into the buttons. Changes to the guides reach `refresh`
 * through a watch, whether they come from this strip, its picker or elsewhere. The two signals
 * tell the page what it has to update itself.
 */
#include "ui/common/ListenStrip.h"

#include "app/AudioSessionPolicy.h"
#include "app/SessionState.h"
#include "app/voices/ListenMode.h"
#include "app/voices/ToneVoices.h"
#include "model/OVConfig.h"
#include "ui/common/StatusTexts.h"
#include "ui/kit/Button.h"
#include "ui/kit/Gestures.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ViewController.h"
#include "ui/kit/WheelPicker.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {

/// The picker of the three guide intervals, in a popover.
class GuideIntervalScreen : public ViewController {
public:
    // Row r of a column stands for r - 12 semitones, so the rows run from -12 to 12: an interval
    // of 7 selects row 19, and picking row 15 stores 3. The setting is held by reference and must
    // outlive the screen.
    GuideIntervalScreen(Setting<ListenGuides>& guides, std::function<void()> changed)
        : m_guides(guides), m_changed(changed) {
        setTitle(QCoreApplication::translate("ListenStrip", "Select Guide Intervals"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(metrics::kGrid, metrics::kGrid, metrics::kGrid, metrics::kGrid);
        picker = new WheelPicker(this);
        picker->setAccessibleName(title());
        const QStringList rows = shortIntervalChoices();
        picker->setColumns({rows, rows, rows});
        // A fractional interval shows as its whole part, 3.5 as 3, but the stored value keeps its
        // fraction until that column is picked.
        for (int c = 0; c < 3; ++c)
            picker->selectRow(c, std::clamp(int(std::trunc(guides->interval[std::size_t(c)])), -12, 12) + 12);
        layout->addWidget(picker);
        QObject::connect(picker, &WheelPicker::picked, this, [this](int column, int row) {
            // The guides are one setting, so a copy is changed and written back whole; this keeps
            // the other two intervals and the on flags, and lets the setting report the change.
            ListenGuides g = m_guides;
            g.interval[std::size_t(column)] = float(row - 12);
            m_guides.set(g);
            if (m_changed) m_changed();
        });
        // Room for three columns of 100 and five rows, plus the margin on each side.
        setPreferredContentSize(QSize(3 * 100 + 2 * metrics::kGrid, WheelPicker::kRowHeight * 5 + 2 * metrics::kGrid));
    }
    WheelPicker* picker;

private:
    Setting<ListenGuides>& m_guides;
    std::function<void()> m_changed;
};

}  // namespace

ListenStrip::ListenStrip(OVConfig& config, SessionState& session, ListenMode& listen, const AudioSessionPolicy& audio,
                         ToneVoices& voices, QWidget* parent)
    : QWidget(parent), m_config(config), m_session(session), m_listenMode(listen), m_audio(audio), m_voices(voices) {
    // The watch calls `refresh`, which uses all the buttons, so nothing in the rest of the
    // constructor may write the guides before they exist.
    m_guidesWatch = m_session.listenGuides.onChange([this] { refresh(); });
    m_listen = new Button(Icon::Mic, tr("Listen: guide tones follow what you play"), this);
    m_listen->setCheckable(true);
    // Connected to `clicked`, which Qt emits for the user's clicks but not for `setChecked`;
    // `refresh` can therefore set the checks without setting off the handlers.
    connect(m_listen, &QAbstractButton::clicked, this, [this] { toggleListening(); });

    // The controls share one container so that they fade in and out together, apart from the
    // listen button.
    m_controls = new QWidget(this);
    for (int i = 0; i < 3; ++i) {
        auto* b = new Button(QString(), m_controls);
        b->setCheckable(true);
        b->setToolTipAndName(tr("Guide interval %1 (right click or hold to choose)").arg(i + 1));
        connect(b, &QAbstractButton::clicked, this, [this, i] { toggleInterval(i); });
        auto* hold = new LongPressGesture(b);
        hold->handler = [this, b](Gesture& g) {
            // A long press passes through several states; acting on the first alone opens the
            // picker once per press.
            if (g.state() == Gesture::State::Began) showIntervalPicker(b);
        };
        m_intervals[std::size_t(i)] = b;
    }
    m_keyFollow = new Button(Icon::Lock, tr("Guide tones follow the key"), m_controls);
    m_keyFollow->setCheckable(true);
    connect(m_keyFollow, &QAbstractButton::clicked, this, [this] {
        OVConfig& c = m_config;
        // The new value comes from the setting, not from the button, whose check Qt has already
        // flipped by now.
        c.listen_key_follow.set(!c.listen_key_follow);
        refresh();
    });
    m_holdFirst = new Button(Icon::Repeat, tr("Hold the first note"), m_controls);
    m_holdFirst->setCheckable(true);
    connect(m_holdFirst, &QAbstractButton::clicked, this, [this] {
        OVConfig& c = m_config;
        c.listen_hold_first.set(!c.listen_hold_first);
        refresh();
    });
    auto* hint = new QLabel(tr("Headphones recommended"), m_controls);
    hint->setWordWrap(true);
    hint->setFont(Theme::font(FontRole::Caption));
    Theme::setTextColor(hint, colors::kCaption);
    m_headphoneHint = hint;
    m_headphoneHint->hide();
    auto* listenHold = new LongPressGesture(m_listen);
    // The listen button stays visible when the other controls have faded out, so the intervals can
    // be chosen before listening starts.
    listenHold->handler = [this](Gesture& g) {
        if (g.state() == Gesture::State::Began) showIntervalPicker(m_listen);
    };
    relayout();
    // Comes before `refresh`, which fades the controls in only from full transparency; a strip
    // made while listening is on then shows them at once.
    setOpacity(m_controls, 0.0);
    refresh();
}

void ListenStrip::setVertical(bool vertical) {
    if (vertical == m_vertical) return;
    m_vertical = vertical;
    relayout();
}

// Rebuilds both layouts, since Qt allows one per widget and the direction applies to the strip and
// to the controls inside it. The buttons are children of the widgets, not of the layouts, so they
// survive. On the first call there is no layout yet, and deleting null does nothing.
void ListenStrip::relayout() {
    delete layout();
    delete m_controls->layout();
    const auto dir = m_vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    auto* outer = new QBoxLayout(dir, this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(metrics::kGrid);
    outer->addWidget(m_listen, 0, Qt::AlignCenter);
    outer->addWidget(m_controls);
    auto* inner = new QBoxLayout(dir, m_controls);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(metrics::kGrid / 2);
    for (Button* b : m_intervals)
        inner->addWidget(b);
    inner->addWidget(m_keyFollow);
    inner->addWidget(m_holdFirst);
    inner->addWidget(m_headphoneHint);
    // Takes up the spare length, so the controls stay together at the start.
    inner->addStretch();
}

void ListenStrip::refresh() {
    const OVConfig& c = m_config;
    const ListenGuides& guides = m_session.listenGuides;
    const bool listening = m_listenMode.pitchTrackerListening();
    m_listen->setChecked(listening);
    for (std::size_t i = 0; i < 3; ++i) {
        m_intervals[i]->setText(shortIntervalName(guides.interval[i]));
        m_intervals[i]->setChecked(guides.on[i]);
    }
    m_keyFollow->setChecked(c.listen_key_follow);
    m_holdFirst->setChecked(c.listen_hold_first);
    // Following the key has a use only with a custom temperament, so the button is hidden without
    // one.
    m_keyFollow->setVisible(listening && c.use_custom_temperament);
    m_holdFirst->setVisible(listening);
    // The opacity tells whether a fade is due, so repeated refreshes with the controls already
    // shown do not start it again.
    const double shown = opacityOf(m_controls);
    if (listening && shown == 0.0)
        fade(m_controls, 1.0, kFadeSeconds);
    else if (!listening && shown > 0.0)
        fade(m_controls, 0.0, kFadeSeconds);
}

// Asks for the hint's own hidden flag, so the answer does not depend on whether the strip is on
// screen.
bool ListenStrip::headphoneHintShown() const { return !m_headphoneHint->isHidden(); }

void ListenStrip::toggleListening() {
    ListenMode& listen = m_listenMode;
    if (listen.pitchTrackerListening()) {
        listen.setPitchTrackerListening(false);
    } else {
        listen.setPitchTrackerListening(true);
        // Decided once, as listening starts; plugging in headphones later does not change the
        // hint.
        m_headphoneHint->setVisible(!m_audio.headphonesConnected());
    }
    refresh();
    emit changed();
}

void ListenStrip::stopListening() {
    m_listen->setChecked(false);
    m_voices.stopAllAutoNotes();
    refresh();
}

void ListenStrip::toggleInterval(int i) {
    // Listen mode stops a guide switched off; the strip shows the change as it follows the guides.
    ListenGuides g = m_session.listenGuides;
    const bool on = !g.on[std::size_t(i)];
    g.on[std::size_t(i)] = on;
    m_session.listenGuides.set(g);
    // Switching a guide off sends no signal, as the page's last note need not be forgotten for it.
    if (on) emit guidesChanged();
}

void ListenStrip::showIntervalPicker(QWidget* anchor) {
    // The callback only informs the page; the strip's own buttons follow through the watch on the
    // guides, which the screen writes directly.
    auto* screen = new GuideIntervalScreen(m_session.listenGuides, [this] {
        emit changed();
        emit guidesChanged();
    });
    m_picker = screen->picker;
    m_popover.present(screen, {anchor, {}, OptionPopover::Done::Right, PopoverArrow::Any, {}, {}});
}

}  // namespace ov::ui
