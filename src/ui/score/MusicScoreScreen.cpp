/*
 * Shows one exercise as a score and exports it, with a small transport beside it. loadExercise
 * keeps a copy of the exercise, and refresh turns it either into a score in the scroll area, as
 * wide as the window, or into a PDF shown page by page, as notation_match_screen decides. PDFs for
 * preview and export are both engraved on a one-thread pool and come back to the main thread
 * through pdfDone, where a generation number lets only the newest one count. The buttons hold no
 * state of their own: update reads it from the services and also starts or stops the marker that
 * follows the playing note.
 */
#include "ui/score/MusicScoreScreen.h"

#include "model/Tempo.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <system_error>

#include "app/SettingsStore.h"
#include "base/FileIO.h"
#include "base/FileNames.h"
#include "model/MusicXmlWriter.h"
#include "model/OVConfig.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Button.h"
#include "ui/kit/FileChooser.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/UserFolders.h"
#include "ui/score/NotationFont.h"
#include "ui/score/ScoreOptionsScreens.h"
#include "ui/score/ScorePdf.h"

namespace ov::ui {

namespace fs = std::filesystem;

namespace {
// A factor, not an amount: from zoom 1.0, Zoom In asks for 1.25, and Zoom Out from there divides
// back to 1.0.
constexpr double kZoomStep = 1.25;
constexpr double kMaxTempo = 1000;
// Each further resize within this time starts the wait again, so dragging a window edge engraves
// once, at the end.
constexpr int kResizeSettleMs = 150;
}  // namespace

MusicScoreScreen::MusicScoreScreen(ScoreServices services, QWidget* parent)
    : ViewController(parent), m_services(std::move(services)) {
    setTitle(tr("Exercise"));
    // With one thread a job begins only after the one before has ended, and the jobs still waiting
    // can be dropped by clear().
    m_pdfWorker.setMaxThreadCount(1);
}

MusicScoreScreen::~MusicScoreScreen() {
    // Jobs that have not begun are dropped. The one running must be waited for, as it uses this
    // object as the target of its queued call and must not find it destroyed.
    m_pdfWorker.clear();
    m_pdfWorker.waitForDone();
}

void MusicScoreScreen::viewDidLoad() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    m_scroll = new QScrollArea(m_stack);
    // The view keeps its own size rather than the viewport's, so a zoomed score can be larger than
    // the window and scroll.
    m_scroll->setWidgetResizable(false);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: rgb(200, 200, 200); border: none; }"));
    m_view = new MusicScoreView;
    m_scroll->setWidget(m_view);
    // The viewport is watched rather than the screen, because its width is what the score is
    // engraved to.
    m_scroll->viewport()->installEventFilter(this);
    m_resizeSettle.setSingleShot(true);
    m_resizeSettle.setInterval(kResizeSettleMs);
    connect(&m_resizeSettle, &QTimer::timeout, this, [this] { refresh(); });
    m_stack->addWidget(m_scroll);
    m_pdf = new QPdfDocument(this);
    m_pdfView = new QPdfView(m_stack);
    m_pdfView->setDocument(m_pdf);
    m_pdfView->setPageMode(QPdfView::PageMode::MultiPage);
    m_pdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_stack->addWidget(m_pdfView);
    m_busy = new QLabel(tr("Engraving…"), this);
    m_busy->setAlignment(Qt::AlignCenter);
    m_busy->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 140); color: white; border-radius: 8px;"));
    m_busy->setFixedSize(160, 48);
    m_busy->hide();
    // Ends the wait that refresh began by showing the label; a failed engraving must hide it too.
    connect(m_view, &MusicScoreView::engraved, this, [this](bool ok) {
        m_busy->hide();
        if (!ok) showFailure();
    });

    // The choice opens at the button that was pressed.
    auto* exportButton = new Button(Icon::Share, tr("Export"), this);
    exportButton->onClick([this, exportButton] {
        auto* sheet = new ActionSheet(tr("Export"));
        sheet->addAction(tr("Export PDF…"), [this] { exportPdf(); });
        sheet->addAction(tr("Export MusicXML…"), [this] { exportMusicXml(); });
        sheet->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
        sheet->show(exportButton);
    });
    setRightItems({BarItem::custom(exportButton)});

    // Makes a transport button whose action may be empty, as a service need not be set. The
    // update() after the click sets the check mark from the services, so it shows what really
    // happened and not merely that the button was pressed.
    auto toggle = [this](Icon icon, const QString& tip, std::function<void()> act) {
        auto* b = new Button(icon, tip, this);
        b->setCheckable(true);
        b->onClick([this, act = std::move(act)] {
            if (act) act();
            update();
        });
        return b;
    };
    m_play = toggle(Icon::Play, tr("Play"), [this] {
        if (m_services.setPlaying && m_services.isPlaying) m_services.setPlaying(!m_services.isPlaying());
    });
    m_clicks = toggle(Icon::Metronome, tr("Metronome Clicks"), m_services.toggleClicks);
    m_countIn = toggle(Icon::CountIn, tr("Count-In"), m_services.toggleCountIn);
    m_loop = toggle(Icon::Repeat, tr("Loop"), m_services.toggleLoop);
    m_tempo = new NumberField(this);
    m_tempo->setRange(0, kMaxTempo);
    m_tempo->setDecimals(2);
    m_tempo->setEmptyValue(0.0, tr("Tempo"));
    m_tempo->setAccessibleName(tr("Tempo"));
    connect(m_tempo, &NumberField::committed, this, [this](double bpm) {
        // Zero is the field's empty value and sets no tempo; the update() below then puts the
        // current tempo back in the field.
        if (m_services.setTempo && bpm > 0) m_services.setTempo(Tempo::clamped(std::min(bpm, kMaxTempo)));
        update();
    });
    auto* zoomOut = new Button(Icon::Remove, tr("Zoom Out"), this);
    zoomOut->onClick([this] { m_view->setZoom(m_view->zoom() / kZoomStep); });
    auto* zoomIn = new Button(Icon::Add, tr("Zoom In"), this);
    zoomIn->onClick([this] { m_view->setZoom(m_view->zoom() * kZoomStep); });
    m_options = new Button(Icon::Settings, tr("Score Options"), this);
    m_options->onClick([this] { openOptions(); });
    setToolbarItems({BarItem::custom(m_play), BarItem::custom(m_clicks), BarItem::custom(m_countIn),
                     BarItem::custom(m_loop), BarItem::custom(m_tempo), BarItem::space(), BarItem::custom(zoomOut),
                     BarItem::custom(zoomIn), BarItem::custom(m_options)});
    // Playback, switches or tempo changed elsewhere reach the buttons through this notice.
    if (m_services.metronomeChanged) m_services.metronomeChanged(this, [this] { update(); });
    update();
}

// All fields are stored before refresh(), which reads them. The title also names the exported
// files, so an empty one is replaced here.
void MusicScoreScreen::loadExercise(const DroneSequencePreset& exercise, const QString& title, double durationScale,
                                    int repeats) {
    m_source = ScoreSource::fromExercise(exercise, m_services.scales);
    m_title = title.isEmpty() ? tr("Exercise") : title;
    m_durationScale = durationScale;
    m_repeats = repeats;
    setTitle(m_title);
    refresh();
}

void MusicScoreScreen::refresh() {
    // An exercise may be loaded before the screen is first shown, while the widgets used below are
    // still null.
    loadViewIfNeeded();
    if (!m_source) return;
    // The folder the PDFs go to is made at every load, as the score may be exported from either view.
    std::error_code ec;
    // The error code keeps a failure from throwing; it is not looked at here.
    fs::create_directories(m_services.caches / "Exercises", ec);
    if (!m_services.config.notation_match_screen) {
        m_view->stopFollowing();
        engravePdf(false);
        return;
    }
    m_stack->setCurrentWidget(m_scroll);
    // Not laid out yet: the viewport's first real size engraves it.
    if (!m_scroll->isVisible()) {
        // Zero makes the next real width count as new: at 800 pixels the difference is 800, above
        // the 2 that eventFilter lets pass, so the timer starts.
        m_lastWidth = 0;
        return;
    }
    const auto options = MusicXMLConversionOptions::fromSettings(m_services.config, float(m_durationScale), m_repeats,
                                                                 m_title.toStdString());
    const int width = std::max(1, m_scroll->viewport()->width());
    // Noted before engraving, so that eventFilter compares later widths with the one this score
    // was made for.
    m_lastWidth = width;
    m_busy->show();
    m_busy->raise();
    m_view->engrave(*m_source, options, score::ScoreSettings::fromSettings(m_services.config), width,
                    m_scroll->viewport()->height());
    update();
}

// Waits for the work only. A PDF's result is still queued for the main thread then, so pdfDone and
// pdfFinished come once the event loop runs again.
void MusicScoreScreen::waitForEngraving() {
    m_view->waitForEngraving();
    m_pdfWorker.waitForDone();
}

namespace {

/// The safe name of `title` with `extension`, the title cut at a character so that the whole fits in a file name
/// (a longer one could not be written, and the score would fail for its name alone).
std::string scoreFileName(const QString& title, std::string_view extension) {
    // The extension's bytes are taken off the limit first: four for ".pdf", nine for ".musicxml".
    return safeFileName(SettingsStore::makeSafeFilename(title.toStdString()),
                        {.allowLeadingDot = true, .maxBytes = kMaxFileNameBytes - extension.size()}) +
           std::string(extension);
}

}  // namespace

fs::path MusicScoreScreen::pdfPath(bool forExport) const {
    // Separate folders, so that an export does not overwrite the PDF being previewed, which has
    // the same file name.
    const fs::path folder = m_services.caches / (forExport ? "ExportExercises" : "Exercises");
    return folder / scoreFileName(m_title, ".pdf");
}

// Everything the job needs is copied here on the main thread; the worker reads no member, so later
// changes to the options or the exercise do not disturb it.
void MusicScoreScreen::engravePdf(bool forExport) {
    if (!m_source) return;
    const fs::path path = pdfPath(forExport);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    const fs::path xmlPath = m_services.caches / scoreFileName(m_title, ".musicxml");
    const auto options = MusicXMLConversionOptions::fromSettings(m_services.config, float(m_durationScale), m_repeats,
                                                                 m_title.toStdString());
    const auto settings = score::ScoreSettings::fromSettings(m_services.config);
    const std::string credit = tr("Made with Orvalta").toStdString();
    // If job 1 is running and 2 is waiting when 3 is asked for, 2 is dropped and 1 ends with a
    // number that no longer matches, so only 3 reaches pdfDone. The counter is used on the main
    // thread alone and needs no lock.
    const unsigned generation = ++m_pdfGeneration;
    m_busy->show();
    m_busy->raise();
    QPointer<MusicScoreScreen> self(this);
    // One at a time, the newest waiting one replacing the others: two engravings never write one file together.
    m_pdfWorker.clear();
    m_pdfWorker.start([self, source = *m_source, options, settings, credit, path, xmlPath, forExport, generation] {
        bool ok = false;
        const auto* font = NotationFont::shared();
        const auto written = MusicXMLConversion::convertToScore(source, options);
        const auto engraved = score::engraveForPages(written, settings, credit);
        // Without a font or an engraved score nothing is written, and ok stays false.
        if (font && engraved.score) {
            writeFileAtomically(xmlPath, score::writeMusicXml(written));  // a cache: a failure is no matter
            ok = writeScorePdf(*engraved.score, path, QString::fromStdString(options.title), settings.exportStaffSize,
                               *font);
        }
        // An empty path is how a failure is told, to pdfDone and to those listening to
        // pdfFinished.
        const QString result = ok ? QString::fromStdString(path.string()) : QString();
        // Widgets may be touched only on the main thread, so the result is queued there instead of
        // being handled by the worker.
        QMetaObject::invokeMethod(
            self.data(),
            [self, result, forExport, generation] {
                if (self && generation == self->m_pdfGeneration) self->pdfDone(result, forExport);
            },
            Qt::QueuedConnection);
    });
}

void MusicScoreScreen::pdfDone(const QString& path, bool forExport) {
    m_busy->hide();
    emit pdfFinished(path, forExport);
    if (path.isEmpty()) {
        showFailure();
        return;
    }
    if (forExport) {
        m_lastExportPdf = path.toStdString();
        offerPdf(m_lastExportPdf);
        return;
    }
    // The display changes only for a PDF shown, never for an export.
    m_lastPdf = path.toStdString();
    // A new engraving of the same title has the same path, so the document is closed and read
    // again to show the new contents.
    m_pdf->close();
    m_pdf->load(path);
    m_stack->setCurrentWidget(m_pdfView);
}

void MusicScoreScreen::showFailure() {
    auto* alert = new Alert(tr("Error Generating"), tr("Error generating notation"));
    alert->addAction(tr("Dismiss"), {}, ActionStyle::Cancel);
    alert->show(this);
}

void MusicScoreScreen::exportPdf() {
    // In page preview the PDF last shown is offered as it is, provided the cache still has it.
    // Otherwise one is engraved, and pdfDone goes on to offerPdf.
    if (!m_services.config.notation_match_screen && !m_lastPdf.empty() && fs::exists(m_lastPdf)) {
        offerPdf(m_lastPdf);
        return;
    }
    engravePdf(true);
}

void MusicScoreScreen::offerPdf(const fs::path& pdf) {
    FileChoice choice;
    choice.mode = FileChoice::Mode::Save;
    choice.title = tr("Export Score");
    choice.folder = userFolder(QStandardPaths::DocumentsLocation);
    choice.name = QString::fromStdString(pdf.filename().string());
    choice.patterns = {QStringLiteral("*.pdf")};
    choice.defaultSuffix = QStringLiteral("pdf");
    // The path is captured as a copy: the argument refers to a member that a later export may
    // change while the dialog is open.
    chooseFile(this, choice, [self = QPointer(this), pdf](const QString& chosen) {
        if (!self || chosen.isEmpty()) return;
        std::string bytes, error;
        // A failed read skips the write, so the alert shows the error of whichever step failed.
        if (!readFile(pdf, bytes, &error) || !writeExportedFile(chosen.toStdString(), bytes, &error)) {
            auto* alert = new Alert(tr("Could Not Export"), QString::fromStdString(error));
            alert->addAction(tr("Dismiss"), {}, ActionStyle::Cancel);
            alert->show(self);
            return;
        }
        if (self->m_services.openUrl) self->m_services.openUrl(QUrl::fromLocalFile(chosen));
    });
}

void MusicScoreScreen::exportMusicXml() {
    if (!m_source) return;
    const auto options = MusicXMLConversionOptions::fromSettings(m_services.config, float(m_durationScale), m_repeats,
                                                                 m_title.toStdString());
    // Converted before the dialog opens, on the main thread: the saved text is the exercise as it
    // was when the export was asked for, whatever is loaded meanwhile.
    const std::string text = MusicXMLConversion::convertDroneSequence(*m_source, options);
    const QString documents = userFolder(QStandardPaths::DocumentsLocation);
    const QString name = QString::fromStdString(scoreFileName(m_title, ".musicxml"));
    FileChoice choice;
    choice.mode = FileChoice::Mode::Save;
    choice.title = tr("Export MusicXML");
    choice.folder = documents;
    choice.name = name;
    choice.patterns = {QStringLiteral("*.musicxml")};
    choice.defaultSuffix = QStringLiteral("musicxml");
    chooseFile(this, choice, [self = QPointer(this), text](const QString& chosen) {
        if (!self || chosen.isEmpty()) return;
        std::string error;
        if (!writeExportedFile(chosen.toStdString(), text, &error)) {
            auto* alert = new Alert(tr("Could Not Export"), QString::fromStdString(error));
            alert->addAction(tr("Dismiss"), {}, ActionStyle::Cancel);
            alert->show(self);
        }
    });
}

void MusicScoreScreen::openOptions() {
    // The guarded pointer lets the options call back harmlessly if the screen is gone by then.
    auto* options = new ScoreOptionsScreen(m_services.config, [self = QPointer<MusicScoreScreen>(this)] {
        if (self) self->refresh();
    });
    PopoverOptions po;
    po.anchor = m_options;
    Presentation::popover(new NavigationController(options), po);
}

// Hides QWidget::update(): called on the screen, this brings the transport up to date and does not
// ask for a repaint.
void MusicScoreScreen::update() {
    // The buttons do not exist before viewDidLoad.
    if (!m_play) return;
    const bool playing = m_services.isPlaying && m_services.isPlaying();
    m_play->setChecked(playing);
    m_play->setIcon(playing ? Icon::Stop : Icon::Play);
    m_play->setToolTipAndName(playing ? tr("Stop") : tr("Play"));
    m_clicks->setChecked(m_services.clicksOn && m_services.clicksOn());
    m_countIn->setChecked(m_services.countInOn && m_services.countInOn());
    m_loop->setChecked(m_services.loopOn && m_services.loopOn());
    m_tempo->setValue(m_services.tempo ? m_services.tempo() : 0.0);
    // The marker follows only the score in the window; the PDF preview has none.
    const bool follow = playing && m_services.config.notation_match_screen && m_services.playingPosition;
    // update() runs at every notice, so following is started only when it is not yet running.
    if (follow && !m_view->isFollowing()) {
        m_view->startFollowing(
            [this]() -> std::optional<PlayingPosition> {
                // Asked before the position is read, so that a stop at the end already shows in
                // the position returned.
                if (m_services.stopAtEnd) m_services.stopAtEnd();
                return m_services.playingPosition();
            },
            m_durationScale);
    } else if (!follow && m_view->isFollowing()) {
        m_view->stopFollowing();
    }
}

void MusicScoreScreen::viewWillAppear() {
    // Presented on its own: a close button where a pushed screen has its back button.
    if (navigation() && navigation()->rootController() == this && presentation() && leftItems().isEmpty())
        setLeftItems({BarItem::button(Icon::Close, tr("Close"), [this] { dismiss(); })});
}

// The next update() during playback starts following again.
void MusicScoreScreen::viewWillDisappear() { m_view->stopFollowing(); }

void MusicScoreScreen::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    // The label lies outside the layout and is centred by hand: in a window 800 wide its 160
    // pixels begin at 320. It is null for a resize that comes before viewDidLoad.
    if (m_busy) m_busy->move((width() - m_busy->width()) / 2, (height() - m_busy->height()) / 2);
}

bool MusicScoreScreen::eventFilter(QObject* watched, QEvent* event) {
    // The page is as wide as the window: a new width engraves again once the resize settles.
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize && m_source &&
        m_services.config.notation_match_screen && std::abs(m_scroll->viewport()->width() - m_lastWidth) > 2)
        m_resizeSettle.start();
    // The resize is only observed here and passed on, as the viewport still has to handle it.
    return ViewController::eventFilter(watched, event);
}

}  // namespace ov::ui
