#pragma once

#include <QSet>
#include <QString>

#include <functional>
#include <vector>

#include "base/Scheduler.h"
#include "ui/sounds/PlaySurface.h"

namespace ov::ui {

class KeyStringGrid;

/// The indicator of each of `strings` (their notes) for the note `heard`: the nearest string, by its whole note,
/// lights (the first of two as near), every other is dark. A note of 0 or less lights none.
std::vector<int> stringIndicators(const std::vector<float>& strings, float heard, bool inTune, float farCents);
class NoteInput;

/// The strings of the string tuner as a play surface. Notes are the strings' own (concert) pitches. One finger
/// plays one string at a time, a second finger adds strings, a tap on a sounding string silences it; a string
/// held longer than kSustainSeconds keeps sounding and, unless the instrument's samples loop, is struck again
/// every kRestrikeSeconds. A press on the tuner bar replays the note last heard.
class StringSurface : public PlaySurface {
    Q_OBJECT
public:
    static constexpr double kSustainSeconds = 1.0;
    static constexpr double kRestrikeSeconds = 2.25;
    static constexpr double kBarSustainSeconds = 0.7;

    /// `loops`: whether the loaded instrument's samples loop (then sustained strings need no re-strike).
    StringSurface(NoteInput& input, std::function<bool()> loops, QWidget* parent = nullptr);
    ~StringSurface() override;

    KeyStringGrid& grid() const { return *m_grid; }
    /// Shows the tuning of the catalogue group and item (none: every string plays its index + 60).
    void setTuning(int group, int item);
    float noteOfString(int item) const;

    void pressed(int item, int finger);  ///< kNoFinger: a re-strike
    void moved(int from, int to, int finger);
    void released(int item, int finger);
    void segmentChanged();
    void restrikeSustained();
    const QSet<int>& sustainedStrings() const { return m_sustained; }

    /// Lights the string nearest the note heard (`heard`, 0 or less for none): in tune, or sharp or flat, near or
    /// beyond `farCents`. The other strings go dark.
    void showHeardNote(float heard, bool inTune, float farCents);

    /// The tuner bar was pressed or let go; `lastStableNote` is the note last heard steadily (0 or less: none).
    void tunerBarPressBegan(float lastStableNote);
    void tunerBarPressEnded();
    bool tunerBarHighlighted() const { return m_barHighlighted; }
    const QString& hint() const { return m_hint; }

    void cancelTouches() override;
    void showSounding() override;

signals:
    void hintChanged();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void setHint(const QString& hint);
    void clearPress();

    NoteInput& m_input;
    std::function<bool()> m_loops;
    KeyStringGrid* m_grid;
    std::vector<float> m_notes;
    QSet<int> m_fingersDown;
    QSet<int> m_sustained;
    TimerHandle m_restrike;
    double m_pressTime = 0;
    bool m_barHighlighted = false;
    QString m_hint;
};

}  // namespace ov::ui
