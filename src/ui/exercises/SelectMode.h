#pragma once

#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

#include "app/ExportFiles.h"
#include "ui/kit/ViewController.h"

namespace ov::ui {

class ListView;
struct ExerciseGroupsContext;

/// The select mode that the exercise-group screens share: the list's rows are chosen by taps (kept in the order
/// they were tapped), the toolbar changes to the select items, a label in its middle counts the choice, and the
/// items that act on it are enabled only while something is chosen. Main thread only.
class SelectMode : public QObject {
    Q_OBJECT
public:
    struct Texts {
        QString none;     ///< "Select exercise(s)"
        QString counted;  ///< "%1 selected", with the number
    };
    SelectMode(ListView& list, Texts texts, QObject* parent = nullptr);
    ~SelectMode() override;

    bool isOn() const { return m_on; }
    /// Enters select mode with nothing chosen, or leaves it (the choice stays until it is entered again).
    void setOn(bool on);
    /// The chosen rows in the order they were tapped.
    const std::vector<int>& order() const { return m_order; }
    int count() const { return int(m_order.size()); }
    /// The label of the select toolbar; it reads the count, or `text` until the choice changes.
    QLabel* label() const { return m_label; }
    void setLabelText(const QString& text);

signals:
    void changed();

private:
    void follow();

    ListView& m_list;
    Texts m_texts;
    QPointer<QLabel> m_label;  ///< held by the toolbar while it shows; goes with this
    std::vector<int> m_order;
    bool m_on = false;
};

/// The play item while the metronome is stopped, the pause item while it runs.
BarItem playPauseItem(const ExerciseGroupsContext& context, std::function<void()> after);

/// Offers what an export wrote, or says that nothing could be: `failure` is the alert's message when nothing was
/// written; names that could not be written are listed after an offer.
void finishExport(const ExportOutcome& outcome, const ExerciseGroupsContext& context, QWidget* over,
                  const QString& failure);

}  // namespace ov::ui
