#pragma once

#include <QObject>
#include <QRect>
#include <QString>

#include <vector>

class QWidget;

namespace ov::ui {

/// A screen as the list tells of it: its name and where it lies on the desktop.
struct ScreenInfo {
    QString name;
    QRect geometry;
};

/// The screens attached to the machine, their coming and going, and the placing of a window on one. The real list
/// is `QtScreenList`; tests use `FakeScreenList`. Main thread only.
class ScreenList : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::vector<ScreenInfo> screens() const = 0;
    /// The name of the screen that shows `window`; empty when it shows on none.
    virtual QString screenOf(const QWidget* window) const = 0;
    /// Puts the top-level `window` on the named screen at `geometry` (desktop coordinates) and shows it there; it
    /// is never shown anywhere else first.
    virtual void showOn(QWidget* window, const QString& name, const QRect& geometry) = 0;

signals:
    void screenAdded(const QString& name);
    /// Sent while the screen still stands in the list: a window on it must go now, before it is moved elsewhere.
    void screenRemoved(const QString& name);
    void screenChanged(const QString& name);
};

/// The screens that Qt reports. Each is known by its name; screens that share one (the X screens of one display
/// are all "screen") get a number after it, kept while they are attached.
class QtScreenList : public ScreenList {
    Q_OBJECT
public:
    explicit QtScreenList(QObject* parent = nullptr);
    std::vector<ScreenInfo> screens() const override;
    QString screenOf(const QWidget* window) const override;
    void showOn(QWidget* window, const QString& name, const QRect& geometry) override;

private:
    void follow(class QScreen* screen);
    QString idOf(const class QScreen* screen) const;
    std::vector<std::pair<const class QScreen*, QString>> m_ids;
};

}  // namespace ov::ui
