#pragma once

#include <QAbstractButton>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace ov::ui::panels {

/// The opacity of the metronome panel's handle while nobody reaches for it.
inline constexpr double kTopHandleRestOpacity = 0.55;

/// A card that holds a panel's content, filling it. Presses on the card go no further than the card.
class PanelCard : public QWidget {
public:
    PanelCard(QWidget* parent, const QString& name);
    /// Takes `w` in place of the content before (which is let go of, not deleted).
    void setContent(QWidget* w);

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QPointer<QWidget> m_content;
};

/// A slim handle at a page edge that a click (or Space or Return, or a screen reader's press) toggles its panel
/// with: a tab saying "metronome" at the top, a short pill at the sides. A button to the screen reader.
class EdgeHandle : public QAbstractButton {
public:
    EdgeHandle(QWidget* parent, Qt::Edge edge, const QString& name, std::function<void()> click);
    void setOpacity(double o);
    double opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void leaveEvent(QEvent*) override;
    void enterEvent(QEnterEvent*) override;

private:
    Qt::Edge m_edge;
    std::function<void()> m_click;
    double m_opacity = kTopHandleRestOpacity;
    bool m_down = false;
    QPointF m_pressPos;
};

/// The hints that slide in from the edges: "⟩◉" for the recorder, a chevron for the mixer. They take no input.
class HintView : public QWidget {
public:
    HintView(QWidget* parent, bool recorder);
    void setOpacity(double o);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_recorder;
    double m_opacity = 0;
};

}  // namespace ov::ui::panels
