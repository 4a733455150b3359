#pragma once

#include <QWidget>

#include <functional>

namespace ov::ui {

class CustomDurationPicker;
class FitLabel;
class QuilButton;

/// The practice timer panel: a duration picker and two buttons (the timer alone, or with the metronome) while
/// stopped; the elapsed and remaining time while running. It holds no clock: the host sets the limit, switches
/// `timerActive` and feeds the elapsed time; the panel reports presses and picked durations. Main thread only.
class TimerDisplayView : public QWidget {
    Q_OBJECT
public:
    explicit TimerDisplayView(QWidget* parent = nullptr);

    double timeLimit() const { return m_timeLimit; }
    void setTimeLimit(double seconds);
    bool timerActive() const { return m_active; }
    void setTimerActive(bool on);
    bool idled() const { return m_idled; }
    void setIdled(bool on);
    bool showTitle() const { return m_showTitle; }
    void setShowTitle(bool on);
    bool showText() const { return m_showText; }
    void setShowText(bool on);
    double elapsedTime() const { return m_elapsed; }
    void updateElapsedTime(double seconds, double beats);

    /// "Start Timer Only" / "Start Met + Timer" while stopped (the flag: with the metronome).
    std::function<void(bool startingMet)> onTimerStarted;
    /// "Cancel" / "Cancel + Stop" while running.
    std::function<void(bool stoppingMet)> onTimerCancelled;
    std::function<void(double seconds)> onLimitChanged;

    QString elapsedText() const;
    QString remainText() const;
    bool titleShown() const;
    QuilButton* timerOnlyButton() const { return m_timerOnly; }
    QuilButton* metButton() const { return m_withMet; }
    CustomDurationPicker* picker() const { return m_picker; }

    /// Clock text of whole seconds for the panel: "--:--" below 0.
    static QString clockText(int seconds);

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    bool updateInternalTimes();
    void updateState();
    void refresh();
    void layoutViews();

    double m_timeLimit = 0, m_elapsed = 0, m_elapsedBeats = 0;
    int m_elapsedI = 0, m_beatsI = 0, m_remainI = 0;
    bool m_active = false, m_idled = true, m_showTitle = true, m_showText = true;
    bool m_smallHeight = false, m_largeHeight = false;
    FitLabel *m_title, *m_elapsedCaption, *m_remainCaption, *m_elapsedLabel, *m_remainLabel;
    QuilButton *m_timerOnly, *m_withMet;
    CustomDurationPicker* m_picker;
};

}  // namespace ov::ui
