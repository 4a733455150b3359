#pragma once

#include "ui/kit/Icons.h"

#include <QWidget>

namespace ov::ui {

/// A row of mutually exclusive segments, each a text or an icon. Click, the arrow keys and the wheel choose.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList& titles = {}, QWidget* parent = nullptr);
    void setTitles(const QStringList& titles);
    void setIcons(const QList<Icon>& icons, const QStringList& tooltips);
    int count() const { return int(m_titles.size()); }
    const QStringList& titles() const { return m_titles; }
    int currentIndex() const { return m_current; }
    /// Sets the index without emitting `activated`.
    void setCurrentIndex(int index);
    /// A disabled segment is drawn dimmed and can't be chosen; it stays shown when it is the current one.
    void setSegmentEnabled(int index, bool enabled);
    bool segmentEnabled(int index) const { return !m_disabled.contains(index); }
    QSize sizeHint() const override;

signals:
    /// The user chose a segment.
    void activated(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    void choose(int index);
    int indexAt(double x) const;
    QStringList m_titles;
    QList<Icon> m_icons;
    QList<int> m_disabled;
    int m_current = 0;
};

}  // namespace ov::ui
