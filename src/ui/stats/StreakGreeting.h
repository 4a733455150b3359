#pragma once

#include <QImage>

#include <filesystem>
#include <functional>

#include "base/Scheduler.h"
#include "ui/kit/ViewController.h"
#include "ui/stats/DiaryContext.h"

class QGridLayout;
class QLabel;

namespace ov::ui {

class BackgroundQuery;
class Button;
class SessionStatsCircle;

/// The greeting that welcomes the user to a practice day: a greeting by the hour, the current and the best
/// streak, the previous practice day's time, a live counter of today's time, the session face, a word of praise
/// when a daily goal is met, and the goal and show-mode choices. In sharing mode the same card is drawn, with its
/// figures queried at once, for the share image.
class StreakGreeting : public ViewController {
    Q_OBJECT
public:
    StreakGreeting(DiaryContext& context, bool sharingMode, bool launchMode = false, QWidget* parent = nullptr);
    ~StreakGreeting() override;

    const StreakScreenResults& results() const { return m_results; }
    bool showingPast() const { return m_showingPast; }
    BackgroundQuery& query() const { return *m_query; }
    QString greetingText() const;
    QString currentStreakText() const;
    QString bestStreakText() const;
    QString counterText() const;
    QString praiseText() const;
    QString previousDayTitle() const;

    /// The greeting's share card, a 600 × 600 picture of the card in sharing mode, handed over once its figures
    /// are read (on a worker; the caller never waits).
    static void makeShareCard(DiaryContext& context, std::function<void(const QImage&)> done);
    /// Saves the share card as a PNG (written to a temporary name and renamed); `done` says whether it was saved,
    /// with the reason when not.
    static void saveShareCard(DiaryContext& context, const std::filesystem::path& file,
                              std::function<void(bool, QString)> done = {});
    /// Puts the share card on the clipboard.
    static void copyShareCard(DiaryContext& context, std::function<void()> done = {});
    /// What goes with the shared card: its words (before the picture) and its subject. The saved picture carries
    /// them as its description and title.
    static QString shareText();
    static QString shareSubject();

    /// The praise phrases of a met goal today and of a past day's.
    static QStringList todayAffirmations();
    static QStringList pastAffirmations();

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void addFigures(QGridLayout* grid);
    void addSettingsRow(QGridLayout* grid);
    void addActionsRow(QGridLayout* grid);
    void showGoalMenu();
    void showModeMenu();
    /// Reads the streaks and the days' times on a worker, then shows them.
    void queryFigures();
    void showFigures();
    void tick();

    DiaryContext& m_ctx;
    bool m_sharing;
    bool m_launch;
    BackgroundQuery* m_query = nullptr;
    StreakScreenResults m_results;
    bool m_showingPast = false;
    bool m_pastGoalMet = false, m_todayGoalMet = false;
    TimerHandle m_timer;
    QWidget* m_card = nullptr;
    QLabel *m_greeting = nullptr, *m_date = nullptr, *m_current = nullptr, *m_best = nullptr;
    QLabel *m_prevTitle = nullptr, *m_prev = nullptr, *m_counterTitle = nullptr, *m_counter = nullptr;
    QLabel *m_smileTitle = nullptr, *m_message = nullptr;
    SessionStatsCircle* m_circle = nullptr;
    Button *m_goalButton = nullptr, *m_modeButton = nullptr, *m_shareButton = nullptr, *m_goButton = nullptr;
    QString m_praise;
};

}  // namespace ov::ui
