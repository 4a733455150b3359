#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace ov::ui {

class Button;

/// A row that walks through the entries of a preset's map: previous, a label of where it stands, next, add and
/// remove. ◀ is enabled above the first entry, ▶ below the last, remove while two or more remain. With `onClear`,
/// holding remove (a right click with the mouse) calls it. Main thread only.
class MapEntryBar : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString previous, next, add, remove;
    };
    struct Actions {
        std::function<void()> previous, next, add, remove, clear;
    };
    MapEntryBar(const Texts& tooltips, Actions actions, QWidget* parent = nullptr);

    /// Shows entry `index` of `count` with `text`.
    void show(int index, int count, const QString& text);

    Button* previousButton() const { return m_previous; }
    Button* nextButton() const { return m_next; }
    Button* addButton() const { return m_add; }
    Button* removeButton() const { return m_remove; }

private:
    Actions m_actions;
    Button* m_previous;
    Button* m_next;
    Button* m_add;
    Button* m_remove;
    QLabel* m_label;
};

}  // namespace ov::ui
