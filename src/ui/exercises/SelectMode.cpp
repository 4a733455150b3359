/*
 * Keeps the tapped order of a list's chosen rows and offers what the select toolbar needs around
 * it: a counting label, a play item and the export dialogs. The list owns the actual selection;
 * each change of it reaches `follow`, which brings the order and the label into line and emits
 * `changed`. The free functions hold no state and report failures through alerts over the given
 * widget.
 */
#include "ui/exercises/SelectMode.h"

#include <QDir>
#include <QLabel>
#include <QStandardPaths>

#include <algorithm>

#include "base/FileIO.h"
#include "ui/exercises/ExerciseGroupsContext.h"
#include "ui/kit/Alert.h"
#include "ui/kit/FileChooser.h"
#include "ui/kit/ListView.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UserFolders.h"

namespace ov::ui {

SelectMode::SelectMode(ListView& list, Texts texts, QObject* parent)
    : QObject(parent), m_list(list), m_texts(std::move(texts)), m_label(new QLabel) {
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setFont(Theme::font(FontRole::Caption));
    Theme::setTextColor(m_label, colors::kCaption);
    m_label->setMinimumWidth(120);
    connect(&m_list, &ListView::selectionChanged, this, &SelectMode::follow);
}

// The label has no parent at first. If a toolbar that took it over has already destroyed it, the
// `QPointer` is null and the delete does nothing.
SelectMode::~SelectMode() { delete m_label.data(); }

void SelectMode::setOn(bool on) {
    // Set before the list is touched: on leaving, `follow` then ignores selection changes that the
    // switch of mode may raise, and the order survives.
    m_on = on;
    if (on) {
        m_order.clear();
        m_list.clearSelection();
        m_label->setText(m_texts.none);
    }
    m_list.setSelectionMode(on ? ListView::Selection::Multiple : ListView::Selection::None);
    emit changed();
}

void SelectMode::setLabelText(const QString& text) { m_label->setText(text); }

void SelectMode::follow() {
    if (!m_on) return;
    std::vector<int> now;
    for (const ListIndex& index : m_list.selectedRows())
        now.push_back(index.row);
    // Rows let go leave the order; rows taken join it at its end.
    std::erase_if(m_order, [&now](int r) { return std::find(now.begin(), now.end(), r) == now.end(); });
    // With the order 4, 1 and the rows 1, 4, 7 now selected, 7 goes to the end: 4, 1, 7. A row let
    // go and tapped again loses its old place.
    for (const int r : now)
        if (std::find(m_order.begin(), m_order.end(), r) == m_order.end()) m_order.push_back(r);
    m_label->setText(m_order.empty() ? m_texts.none : m_texts.counted.arg(m_order.size()));
    emit changed();
}

BarItem playPauseItem(const ExerciseGroupsContext& context, std::function<void()> after) {
    // Read once, as the item is built. Icon, title and action all follow this value, so the item
    // has to be built anew when the metronome starts or stops.
    const bool running = context.metronomeRunning && context.metronomeRunning();
    // Copied so that the button's action does not depend on the context still existing.
    auto play = context.setPlaying;
    return BarItem::button(running ? Icon::Pause : Icon::Play, running ? QObject::tr("Stop") : QObject::tr("Play"),
                           [play, running, after] {
                               if (play) play(!running);
                               if (after) after();
                           });
}

void finishExport(const ExportOutcome& outcome, const ExerciseGroupsContext& context, QWidget* over,
                  const QString& failure) {
    if (!outcome.ok()) {
        auto* alert = new Alert(QObject::tr("Error Exporting"), failure);
        alert->addAction(QStringLiteral("Dismiss"), {}, ActionStyle::Cancel);
        alert->show(over);
        return;
    }
    // A partial export is still offered; the alert about the missing names comes after it.
    if (context.offerFile) context.offerFile(outcome.offered, over);
    if (!outcome.missing.empty()) {
        QStringList names;
        for (const std::string& name : outcome.missing)
            names << QString::fromStdString(name);
        auto* alert = new Alert(QObject::tr("Not Everything Was Exported"),
                                QObject::tr("These could not be written: %1").arg(names.join(QStringLiteral(", "))));
        alert->addAction(QStringLiteral("Dismiss"), {}, ActionStyle::Cancel);
        alert->show(over);
    }
}

void offerExportedFile(const std::filesystem::path& file, QWidget* over) {
    if (!over) return;
    FileChoice choice;
    choice.mode = FileChoice::Mode::Save;
    choice.title = QObject::tr("Export");
    choice.folder = userFolder(QStandardPaths::DocumentsLocation);
    choice.name = QString::fromStdString(file.filename().string());
    // The answer can come after the widget is gone; the file is still written then, but no alert
    // is shown.
    QPointer<QWidget> anchor(over);
    chooseFile(over, choice, [file, anchor](const QString& chosen) {
        // An empty path means that nothing was chosen.
        if (chosen.isEmpty()) return;
        std::string bytes, error;
        // The source is read only now, so it must exist until the choice is made. A failed read
        // skips the write, and `error` holds the message of whichever step failed.
        if (readFile(file, bytes, &error) && writeExportedFile(chosen.toStdString(), bytes, &error)) return;
        if (!anchor) return;
        auto* alert = new Alert(QObject::tr("Could Not Export"), QString::fromStdString(error));
        alert->addAction(QStringLiteral("Dismiss"), {}, ActionStyle::Cancel);
        alert->show(anchor);
    });
}

}  // namespace ov::ui
