/*
 * Shows an alert with a name field and, on Save, has the history saver write the session, telling
 * a failure in a tip.
 */
#include "ui/common/recorder/SaveSessionPrompt.h"

#include "app/transport/HistorySaver.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>

namespace ov::ui {

namespace {
constexpr int kTipWidth = 240;
QString text(const char* source) { return QCoreApplication::translate("SaveSessionPrompt", source); }
}  // namespace

Alert* askSaveSession(HistorySaver& saver, QWidget* over) {
    auto* box = new Alert(text("Save Session As"));
    QLineEdit* field = box->addTextField(text("Name"), saver.suggestedName());
    field->setClearButtonEnabled(true);
    field->selectAll();
    QPointer<Alert> alert(box);
    QPointer<QWidget> anchor(over);
    box->addAction(text("Cancel"), {}, ActionStyle::Cancel);
    // The alert and anchor are held weakly, as either may be gone when this runs. The saver is
    // held by reference and must outlive the alert.
    box->addAction(text("Save"), [&saver, alert, anchor] {
        // A name of nothing but spaces counts as empty, and nothing is saved.
        if (!alert || alert->textAt().trimmed().isEmpty()) return;
        // An empty result means failure; without the anchor there is nowhere to show the tip.
        if (saver.saveRecordedHistoryAs(alert->textAt()).empty() && anchor)
            Presentation::tip(text("The session could not be saved: %1").arg(QString::fromStdString(saver.lastError())),
                              anchor, durations::kTip, PopoverArrow::Any, kTipWidth);
    });
    box->show(over);
    return box;
}

}  // namespace ov::ui
