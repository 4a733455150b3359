#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

namespace ov {
class ExerciseAssistant;
class OVConfig;
}  // namespace ov

namespace ov::ui {

/// The name of a partial of the harmonic series by its index 0 … 15: "1st Partial (Pedal)", "2nd Partial" …
QString partialTitle(int index);
/// The play order of a lip slur: each partial's number and its note over `base` (a written MIDI note),
/// "3 (G4) → 4 (C5)"; empty for none.
QString partialOrderText(const std::vector<int>& partials, int base);

/// The menus of a harmonic-series exercise (lip slurs): its partials in play order, the brass instrument and its
/// start keys. Each stays up while choices are made in a row, opening again as it now reads. Main thread only.
class LipSlurMenus : public QObject {
    Q_OBJECT
public:
    LipSlurMenus(ExerciseAssistant& assistant, OVConfig& config, QObject* parent);

    /// The partials' menu at `anchor`, which the instrument's and the start keys' menus point at too.
    void show(QWidget* anchor);

private:
    void showPartials();
    void showBrassMenu();
    void showStartKeyMenu();

    ExerciseAssistant& m_assistant;
    OVConfig& m_config;
    QPointer<QWidget> m_anchor;
};

}  // namespace ov::ui
