#pragma once

#include <QColor>
#include <QWidget>

namespace ov::ui {

/// The drawn background of a preset's cell in the set-list editors: a rounded fill whose colour says whether the
/// preset is the one playing, lies in the group's selected range, or holds the drone being held. The host sets
/// the flags and repaints. Main thread only.
class MetroPresetCellBackground : public QWidget {
    Q_OBJECT
public:
    /// `forTable`: backs a table row (its idle colour differs from a collection cell's).
    explicit MetroPresetCellBackground(bool forTable = false, QWidget* parent = nullptr);

    bool selected = false;  ///< the preset is the current one
    bool active = false;    ///< the preset lies in the selected range
    bool special = false;   ///< the preset's drone is held
    bool forTable() const { return m_forTable; }

    QColor actSelColor = QColor::fromRgbF(0.5f, 0.3f, 0.5f);
    QColor actColor = QColor::fromRgbF(0.3f, 0.2f, 0.3f);
    QColor selColor = QColor::fromRgbF(0.1f, 0.3f, 0.5f);
    QColor inactColor = QColor::fromRgbF(0.0588f, 0.1215f, 0.1725f);
    QColor inactTableColor = QColor::fromRgbF(0.09f, 0.09f, 0.09f);
    QColor specialColor = QColor::fromRgbF(0.6f, 0.4f, 0.0f);

    /// The fill the flags choose.
    QColor fillColor() const;

    static constexpr double kCornerRadius = 5;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_forTable;
};

}  // namespace ov::ui
