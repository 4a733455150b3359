#pragma once

#include "ui/kit/Icons.h"

#include <QAbstractButton>
#include <QColor>

#include <functional>

class QKeyEvent;

namespace ov::ui {

/// Enter (of either kind, without other modifiers) clicks the focused button as Space does, once per press and
/// only while it is enabled. True when the key was taken; a button's keyPressEvent passes the rest on.
bool clickOnEnter(QAbstractButton& button, QKeyEvent* event);

/// The kit's button: an icon, a text or both, drawn in the look with hover, pressed, checked and focus states.
/// It is at least 44 px in each direction. The tooltip doubles as the accessible name when there is no text. With the
/// keyboard focus, Enter presses it as Space does.
class Button : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { Plain, Filled, Accent, Destructive, Tab };

    explicit Button(QWidget* parent = nullptr);
    Button(Icon icon, const QString& tooltip, QWidget* parent = nullptr);
    Button(const QString& text, QWidget* parent = nullptr);

    void setIcon(Icon icon);
    Icon iconKind() const { return m_icon; }
    void setKind(Kind kind);
    Kind kind() const { return m_kind; }
    /// Text and tooltip; the accessible name follows.
    void setToolTipAndName(const QString& tooltip);
    /// The text and icon in `color` while the button is enabled and not checked (a value that warns); an invalid
    /// colour gives back the kind's own.
    void setTextColor(const QColor& color);
    QColor textColor() const { return m_textColor; }
    /// Connects a click handler; shorthand for the clicked signal.
    Button& onClick(std::function<void()> fn);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void changeEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void updateAccessibleName();
    Icon m_icon = Icon::None;
    Kind m_kind = Kind::Plain;
    bool m_hovered = false;
    QColor m_textColor;
};

}  // namespace ov::ui
