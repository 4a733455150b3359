/*
 * Builds the preset editor's toolbar and keeps it, the tempo button and the progress line in step
 * with the metronome, which moves on without telling this class. Every path ends in update(),
 * which rebuilds the bar items from the controller, the group document and the preset shown, and
 * remembers the transport state it drew. Between appear() and disappear() a timer runs follow(),
 * which rebuilds the bar when that state has changed and refreshes the tempo text and the progress
 * line each time. Actions go to the controller first and redraw afterwards, so the buttons show
 * the outcome and not the intention.
 */
#include "ui/metronome/setlists/PresetTransport.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/Metronome.h"
#include "ui/kit/Button.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/kit/ViewController.h"
#include "ui/metronome/MetronomeContext.h"
#include "ui/metronome/MetronomePopovers.h"
#include "ui/metronome/TempoRules.h"
#include "ui/metronome/setlists/PresetRows.h"

namespace ov::ui {

namespace {

/// How far the playing preset has come, as a thin line along the bottom of the name row.
class ProgressLine : public QWidget {
public:
    explicit ProgressLine(QWidget* parent) : QWidget(parent) {
        // The line lies over the name row, so clicks have to pass through it to the row beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QObject::tr("Progress of the playing preset"));
    }
    void setProgress(double q) {
        q = std::clamp(q, 0.0, 1.0);
        // The new share is compared with the one last drawn, not the last one offered, so slow
        // progress adds up and is drawn once it reaches a thousandth. This spares a repaint on
        // most polls of a long preset.
        if (std::abs(q - m_progress) < 1e-3) return;
        m_progress = q;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), colors::kSeparator);
        p.fillRect(QRectF(0, 0, width() * m_progress, height()), colors::kAccent);
    }

private:
    double m_progress = 0;
};

constexpr int kProgressHeight = 4, kProgressInset = 16;

/// The share of the preset that has played: beats of its total, or seconds of its time limit.
double playedShare(const MetroPreset& p, const QuilAudio::MetronomeDisplayState& d) {
    // A time limit of zero or less counts as fully played, which also avoids dividing by it.
    if (p.usetimelimit) return p.timelimit > 0 ? d.itemSeconds / p.timelimit : 1.0;
    const double phase = d.beatPhase - std::floor(d.beatPhase);
    // The beat counts from one, so one is taken off before the fraction of the running beat is
    // added: halfway through beat 5 of 16 gives (5 - 1 + 0.5) / 16, about 0.28. A total of zero is
    // taken as one beat. The result may leave 0 to 1; setProgress() clamps it.
    return (d.itemBeat - 1 + phase) / std::max(1, p.total_beats);
}

/// How often the toolbar looks at what the metronome plays.
constexpr double kPollSeconds = 0.05;
constexpr QSize kTempoButtonSize{72, 40};

}  // namespace

// Both custom buttons are created once, hidden, and handed to the toolbar again at each update(),
// so their handlers are connected here and not on each rebuild.
PresetTransport::PresetTransport(const MetronomeContext& context, PresetEditing& editor, Screen screen)
    : m_context(context), m_editor(editor), m_screen(std::move(screen)) {
    QWidget* parent = &m_screen.view;
    m_tempoButton = new Button(QString(), parent);
    m_tempoButton->setFixedSize(kTempoButtonSize);
    m_tempoButton->setToolTipAndName(tr("Master tempo"));
    m_tempoButton->hide();
    m_advanceButton = new Button(QString(), parent);
    m_advanceButton->setCheckable(true);
    m_advanceButton->hide();
    m_advanceButton->onClick([this] {
        MetronomeController& m = m_context.controller;
        const bool on = !m.isMetronomeSequenceActive();
        // The sequence items are brought up to date before the sequence is switched on. The second
        // argument of setMetronomeSequenceActive() is false for presets in turn; start() passes
        // true to play one alone.
        if (on) m.updateAllMetronomeSequenceItems();
        // The set list's drones play along while its presets play in turn.
        if (m.onDroneSequenceWanted) m.onDroneSequenceWanted(on && m_context.groups.currentGroup().drone_enabled);
        m.setMetronomeSequenceActive(on, false);
        m_shownTempo = 0;
        update();
        updateTempoButton();
    });
    m_tempoButton->onClick([this] {
        presentMasterTempoAdjust(m_context, m_tempoButton, [this] {
            // A changed ratio need not change the playing tempo, and updateTempoButton() compares
            // the tempo alone. Zero lies far from any real tempo, so it forces the text to be
            // written again.
            m_shownTempo = 0;
            update();
            updateTempoButton();
        });
    });
}

void PresetTransport::appear() {
    m_shownTempo = 0;
    update();
    // The metronome moves on by itself: the toolbar and the tempo follow it while the editor shows.
    m_poll = uiScheduler().callEvery(kPollSeconds, [this] { follow(); });
}

void PresetTransport::disappear() { m_poll.reset(); }

const MetronomePresetGroup& PresetTransport::group() const { return m_context.groups.group(m_editor.groupIndex()); }

QString toolbarTempoText(double tempo, double ratio) {
    if (!hasTempoAdjustment(ratio)) return QObject::tr("%1 bpm").arg(QLocale().toString(tempo, 'g', 4));
    const int percent = int(std::rint((ratio - 1.0) * 100.0));
    return QStringLiteral("%1%2%3%\n= %4")
        .arg(int(std::rint(tempo)))
        .arg(percent < 0 ? QString() : QStringLiteral("+"))
        .arg(percent)
        .arg(int(std::rint(tempo * ratio)));
}

PresetTransport::TransportState PresetTransport::transportState() const {
    const MetronomeController& met = m_context.controller;
    return {met.isMetronomeRunning(), met.isMetronomeSequenceActive(), met.isMetronomeSequenceSingle(),
            m_context.groups.currentGroupIndex() == m_editor.groupIndex(), met.playingSequenceIndex()};
}

void PresetTransport::follow() {
    if (transportState() != m_shownState) update();
    updateTempoButton();
    updateProgress();
}

void PresetTransport::updateProgress() {
    const QuilAudio::MetronomeDisplayState d = m_context.metronome.displayState();
    const auto [running, sequence, single, current, playing] = transportState();
    // The line shows only while this very preset plays through the sequence of its own group.
    // During the count-in none of the preset has played yet, so it stays hidden.
    const bool shown = running && sequence && current && playing == m_editor.presetIndex() && !d.countingIn;
    QWidget* row = shown ? m_screen.nameRow() : nullptr;
    if (!row) {
        if (m_progress) m_progress->hide();
        return;
    }
    // The row can be replaced while the editor lives. The QPointer turns null when the old row
    // takes its line with it, and deleting null is harmless; if a different row is returned, the
    // line is made anew as its child.
    if (!m_progress || m_progress->parentWidget() != row) {
        delete m_progress;
        m_progress = new ProgressLine(row);
    }
    auto* line = static_cast<ProgressLine*>(m_progress.data());
    line->setGeometry(kProgressInset, row->height() - kProgressHeight, row->width() - 2 * kProgressInset,
                      kProgressHeight);
    line->setProgress(playedShare(m_editor.preset(), d));
    line->show();
    line->raise();
}

void PresetTransport::updateTempoButton() {
    const QuilAudio::MetronomeDisplayState d = m_context.metronome.displayState();
    // Before anything has played the engine has no tempo to tell: the working tempo is what will be heard.
    const double tempo = d.playingTempo > 0.0 ? d.playingTempo : m_context.config.tempo->bpm();
    // The empty-text test lets the first call through whatever the tempo is; later calls return
    // early while the tempo stays within 0.001.
    if (std::abs(tempo - m_shownTempo) <= 0.001 && !m_tempoButton->text().isEmpty()) return;
    m_shownTempo = tempo;
    const MetroPreset& playing = m_context.groups.currentGroup().getPreset(d.nextSequenceIndex);
    const bool adjusted =
        m_context.controller.isMetronomeSequenceActive() && hasTempoAdjustment(playing.tempo_adjust_ratio);
    m_tempoButton->setText(toolbarTempoText(tempo, adjusted ? playing.tempo_adjust_ratio : 1.0));
    m_tempoButton->setAccessibleName(tr("Master tempo"));
    m_tempoButton->setAccessibleDescription(m_tempoButton->text());
}

void PresetTransport::update() {
    // Stored before anything is built, so follow() rebuilds only when the metronome has moved away
    // from what this bar shows.
    m_shownState = transportState();
    const auto [running, sequence, single, current, playing] = m_shownState;
    const bool last = m_editor.presetIndex() + 1 >= group().count();
    BarItem previous = BarItem::button(Icon::SkipPrevious, tr("Previous preset"), [this] {
        if (m_editor.presetIndex() > 0) m_screen.show(m_editor.presetIndex() - 1);
        update();
    });
    previous.enabled = m_editor.presetIndex() > 0;
    BarItem select = BarItem::button(Icon::Check, tr("Play this preset next"), [this] {
        selectSelf();
        update();
    });
    select.checked = current && playing == m_editor.presetIndex();
    // Auto-advance wears the set list's own faces: presets in turn, or this one alone.
    m_advanceButton->setText(sequence && single ? QStringLiteral("\u25FC\uFE0E\u21E5")
                                                : QStringLiteral("\u25FC\uFE0E\u2192\u25FB\uFE0E"));
    m_advanceButton->setToolTip(sequence ? (single ? tr("Playing this preset only") : tr("Playing the presets in turn"))
                                         : tr("Play the presets in turn"));
    m_advanceButton->setAccessibleName(m_advanceButton->toolTip());
    m_advanceButton->setChecked(sequence);
    BarItem transport =
        running ? BarItem::button(Icon::Pause, tr("Stop"),
                                  [this] {
                                      m_context.controller.setMetronomeEnabled(false);
                                      // Stopping also leaves the sequence at the preset shown,
                                      // whichever one was playing.
                                      m_context.controller.setMetronomeSequenceIndex(m_editor.presetIndex());
                                      update();
                                  })
                : BarItem::button(Icon::Play, tr("Start"), [this] {
                      start();
                      update();
                  });
    // The master tempo scales the presets of the set list that plays them in turn.
    m_tempoButton->setEnabled(current && sequence);
    // At the end of the current group this button adds a preset in place of going on. With three
    // presets, index 2 is the last: it offers adding if the group is current and is disabled if
    // not.
    BarItem next = current && last
                       ? BarItem::button(Icon::Add, tr("Add a preset after this one"),
                                         [this] {
                                             MetroPreset copy = m_editor.preset();
                                             copy.name.clear();
                                             // The copy goes in right after the preset shown,
                                             // without a name. The group's range is passed on
                                             // unchanged; only the current preset moves to the new
                                             // index.
                                             const int at = m_context.groups.insertPreset(
                                                 m_editor.groupIndex(), m_editor.presetIndex() + 1, copy);
                                             m_context.groups.setRange(m_editor.groupIndex(), group().range_start,
                                                                       group().range_end, at);
                                             m_screen.show(at);
                                             update();
                                         })
                       : BarItem::button(Icon::SkipNext, tr("Next preset"), [this] {
                             if (m_editor.presetIndex() + 1 < group().count())
                                 m_screen.show(m_editor.presetIndex() + 1);
                             update();
                         });
    next.enabled = !last || current;
    m_screen.view.setToolbarItems({previous, BarItem::space(), select, BarItem::custom(m_advanceButton), transport,
                                   BarItem::custom(m_tempoButton), BarItem::space(), next});
}

void PresetTransport::selectSelf() {
    MetronomeController& met = m_context.controller;
    // The group has to be switched first, because the sequence index set below counts within the
    // current group.
    if (m_context.groups.currentGroupIndex() != m_editor.groupIndex())
        met.setCurrentMetronomeGroup(m_editor.groupIndex());
    // While a sequence is running only its index is set; loading is left for when it is stopped or
    // off.
    if (!met.isMetronomeSequenceActive() || !met.isMetronomeRunning())
        met.loadMetronomePresetWithIndex(m_editor.presetIndex());
    met.setMetronomeSequenceIndex(m_editor.presetIndex());
}

void PresetTransport::start() {
    MetronomeController& met = m_context.controller;
    const MetroPreset& p = m_editor.preset();
    // A preset that changes as it plays is played through its sequence item, alone.
    const bool needsSequence = p.tempoMap.size() > 1 || p.meterMap.size() > 1 || p.total_bar_count > 1 || p.usedrone;
    const bool sequence = met.isMetronomeSequenceActive(), single = met.isMetronomeSequenceSingle();
    if (needsSequence && !(sequence && single)) met.setMetronomeSequenceActive(true, true);
    // The controller is asked again because the line above may have just switched to playing
    // alone. When presets are to play in turn, the preset shown is not selected, and the start is
    // from where the sequence stands.
    if (met.isMetronomeSequenceSingle() || !met.isMetronomeSequenceActive()) selectSelf();
    if (m_screen.beforeStart) m_screen.beforeStart();
    met.setMetronomeEnabled(true, 0, 0);
}

}  // namespace ov::ui
