#pragma once

#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <optional>

#include "model/DroneSequencePreset.h"
#include "ui/common/PageContext.h"
#include "ui/kit/ViewController.h"
#include "ui/score/MusicScoreView.h"

class QLabel;
class QPdfDocument;
class QPdfView;
class QScrollArea;
class QStackedWidget;

namespace QuilAudio {
class ScaleManager;
}

namespace ov {
class OVConfig;
class Tempo;
}  // namespace ov

namespace ov::ui {

class Button;
class NumberField;

/// What the score screen plays and reads through: the shell fills it from the application.
struct ScoreServices {
    OVConfig& config;
    std::filesystem::path caches;                     ///< the program's caches folder
    const QuilAudio::ScaleManager* scales = nullptr;  ///< for exercises that move by scale steps
    Notice metronomeChanged;                          ///< the transport's buttons follow it
    std::function<bool()> isPlaying;
    std::function<void(bool)> setPlaying;
    std::function<bool()> clicksOn, countInOn, loopOn;
    std::function<void()> toggleClicks, toggleCountIn, toggleLoop;
    std::function<double()> tempo;
    std::function<void(Tempo)> setTempo;
    /// Where the exercise plays; none while it does not.
    std::function<std::optional<PlayingPosition>()> playingPosition;
    /// Called while following: stops playback once the exercise has played to its end.
    std::function<void()> stopAtEnd;
    std::function<void(const QUrl&)> openUrl;  ///< the desktop's open-with
};

/// The score of an exercise: engraved in the window (or, with "Preview Exported Page Size", the exported PDF
/// shown), zoomed with the buttons or Ctrl+wheel, following the playing note; exported as PDF (a save dialog, then
/// the desktop opens it) and as MusicXML; a small transport (play, clicks, count-in, loop, tempo) and the score
/// options. Main thread only.
class MusicScoreScreen : public ViewController {
    Q_OBJECT
public:
    MusicScoreScreen(ScoreServices services, QWidget* parent = nullptr);
    ~MusicScoreScreen() override;

    /// Shows the exercise (a copy is taken now): its title, repetitions and the factor on its lengths.
    void loadExercise(const DroneSequencePreset& exercise, const QString& title, double durationScale = 1.0,
                      int repeats = 1);
    /// Engraves the loaded exercise again in the current mode (after the options changed, or a resize).
    void refresh();
    /// Exports the score as PDF: engraved into the export folder, then offered through a save dialog.
    void exportPdf();
    void exportMusicXml();
    /// Opens the score options at their button; the score is engraved again when they close after a change.
    void openOptions();
    void update();

    MusicScoreView* scoreView() const { return m_view; }
    /// The PDF the screen shows or exported last (empty when none).
    std::filesystem::path lastPdf() const { return m_lastPdf; }
    std::filesystem::path lastExportPdf() const { return m_lastExportPdf; }
    /// Waits for engravings in flight (tests, screenshots).
    void waitForEngraving();

signals:
    /// A PDF engraving ended: its path, or empty on failure.
    void pdfFinished(const QString& path, bool forExport);

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void engravePdf(bool forExport);
    void pdfDone(const QString& path, bool forExport);
    void showFailure();
    void offerPdf(const std::filesystem::path& pdf);
    std::filesystem::path pdfPath(bool forExport) const;

    ScoreServices m_services;
    std::optional<ScoreSource> m_source;
    QString m_title = tr("Exercise");
    double m_durationScale = 1.0;
    int m_repeats = 1;
    int m_lastWidth = 0;

    QStackedWidget* m_stack = nullptr;
    QScrollArea* m_scroll = nullptr;
    MusicScoreView* m_view = nullptr;
    QPdfDocument* m_pdf = nullptr;
    QPdfView* m_pdfView = nullptr;
    QLabel* m_busy = nullptr;
    Button* m_play = nullptr;
    Button* m_clicks = nullptr;
    Button* m_countIn = nullptr;
    Button* m_loop = nullptr;
    Button* m_options = nullptr;
    NumberField* m_tempo = nullptr;
    QTimer m_resizeSettle;
    QThreadPool m_pdfWorker;
    unsigned m_pdfGeneration = 0;
    std::filesystem::path m_lastPdf, m_lastExportPdf;
};

}  // namespace ov::ui
