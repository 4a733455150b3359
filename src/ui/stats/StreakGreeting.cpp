/*
 * Shows the practice streaks, the goal state and a session face, either as a greeting with
 * settings or as a still card for sharing. showFigures() turns m_results and the settings into
 * label texts; it runs on loading, after the query and after each menu choice, and ends in tick(),
 * which a timer repeats to keep the counter moving. The sharing card leaves out the buttons and
 * the timer. withShareCard() renders such a card off screen once its query is done, and the save,
 * copy and make functions differ only in what they do with that picture.
 */
#include "ui/stats/StreakGreeting.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "base/FileIO.h"
#include "model/OVConfig.h"
#include "stats/StatsManager.h"
#include "stats/WallClock.h"
#include "ui/controls/Formatters.h"
#include "ui/kit/Button.h"
#include "ui/kit/DropdownMenu.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/stats/BackgroundQuery.h"
#include "ui/stats/DiaryDays.h"
#include "ui/stats/DiaryWidgets.h"
#include "ui/stats/SessionStatsCircle.h"

namespace ov::ui {

namespace {
// Side in pixels of both the off-screen card and its picture; render() paints at the widget's own
// size, so the two must agree.
constexpr int kShareSide = 600;
const QColor kGood = QColor::fromRgbF(0.0f, 1.0f, 0.2f, 0.9f);

QString practiceTime(double s) { return DurationRatioNumberFormatter::durationToString(s, false, true); }

QLabel* label(QWidget* parent, int px, bool bold) { return diaryLabel(parent, px, bold, Qt::AlignCenter); }

QString modeText(StreaksMode mode) {
    switch (mode) {
        case StreaksMode::Never:
            return QObject::tr("Never");
        case StreaksMode::EveryLaunch:
            return QObject::tr("Every Launch");
        case StreaksMode::OnceADay:
            return QObject::tr("Once a Day");
        case StreaksMode::OnceAWeek:
            return QObject::tr("Once a Week");
    }
    // Reached only by a value outside the enum, for instance a stored setting that matches no
    // mode; the button text is then empty.
    return {};
}

// HexArgb keeps the alpha, which a plain colour name would drop; kGood is slightly transparent.
// The call replaces the label's whole style sheet.
void colour(QLabel* l, const QColor& c) { l->setStyleSheet(QStringLiteral("color: %1").arg(c.name(QColor::HexArgb))); }
}  // namespace

QStringList StreakGreeting::todayAffirmations() {
    return {tr("Super!"),
            tr("Sensational!"),
            tr("Excellent!"),
            tr("Keep up the good work!"),
            tr("You must have been practicing!"),
            tr("Way to go!"),
            tr("Terrific!"),
            tr("Good for you!"),
            tr("Good going!"),
            tr("Wow!")};
}

QStringList StreakGreeting::pastAffirmations() {
    // A past day's praise: three of its own, then those of a day today.
    return QStringList{tr("Keep it up!"), tr("Great work last time!"), tr("Nice work last time!")} +
           todayAffirmations();
}

StreakGreeting::StreakGreeting(DiaryContext& context, bool sharingMode, bool launchMode, QWidget* parent)
    : ViewController(parent), m_ctx(context), m_sharing(sharingMode), m_launch(launchMode) {
    m_query = new BackgroundQuery(this);
}

StreakGreeting::~StreakGreeting() { m_timer.reset(); }

// Builds the card top down on one grid: figures in rows 0 to 8, settings in 9, actions in 10. The
// sharing card stops after the figures, so its button pointers stay null.
void StreakGreeting::viewDidLoad() {
    setNavigationBarHidden(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(m_sharing ? 40 : 0, m_sharing ? 24 : 0, m_sharing ? 40 : 0, m_sharing ? 24 : 0);
    m_card = new QWidget(this);
    m_card->setMaximumWidth(520);
    outer->addWidget(m_card, 0, Qt::AlignCenter);
    auto* g = new QGridLayout(m_card);
    g->setContentsMargins(20, 20, 20, 20);
    g->setVerticalSpacing(6);
    addFigures(g);
    if (!m_sharing) {
        addSettingsRow(g);
        addActionsRow(g);
    }
    // Fills the labels from the still empty results, so the card has its texts before the query
    // answers.
    showFigures();
    queryFigures();
}

void StreakGreeting::addFigures(QGridLayout* g) {
    m_greeting = label(m_card, 26, true);
    m_date = label(m_card, metrics::kCaptionSize, false);
    g->addWidget(m_greeting, 0, 0, 1, 2);
    g->addWidget(m_date, 1, 0, 1, 2);
    // A caption over its figure.
    auto pair = [&](int row, int col, const QString& title, QLabel*& value) {
        auto* t = label(m_card, metrics::kCaptionSize, false);
        t->setText(title);
        colour(t, colors::kCaption);
        value = label(m_card, 22, true);
        g->addWidget(t, row, col);
        g->addWidget(value, row + 1, col);
        return t;
    };
    pair(2, 0, tr("Current Streak"), m_current);
    pair(2, 1, tr("Best Streak"), m_best);
    m_prevTitle = pair(4, 0, tr("Yesterday"), m_prev);
    m_counterTitle = pair(4, 1, tr("Today"), m_counter);
    m_circle = new SessionStatsCircle(m_card);
    // The face gives way first when the window is short.
    m_circle->setMinimumSize(48, 48);
    m_circle->setMaximumSize(150, 150);
    m_circle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    g->addWidget(m_circle, 6, 0, 1, 2, Qt::AlignCenter);
    m_smileTitle = label(m_card, metrics::kCaptionSize, false);
    g->addWidget(m_smileTitle, 7, 0, 1, 2);
    m_message = label(m_card, metrics::kTitleSize, true);
    g->addWidget(m_message, 8, 0, 1, 2);
}

void StreakGreeting::addSettingsRow(QGridLayout* g) {
    auto* buttons = new QHBoxLayout;
    m_goalButton = new Button(QString(), m_card);
    m_goalButton->setIcon(Icon::Target);
    m_goalButton->setToolTipAndName(tr("Daily goal"));
    m_goalButton->onClick([this] { showGoalMenu(); });
    m_modeButton = new Button(QString(), m_card);
    m_modeButton->setToolTipAndName(tr("How often this greeting shows"));
    m_modeButton->onClick([this] { showModeMenu(); });
    m_shareButton = new Button(Icon::Share, tr("Share the streak card"), m_card);
    // The context may bring its own way to share and gets the button with it; without one the
    // picture goes to the clipboard.
    m_shareButton->onClick([this] {
        if (m_ctx.shareCard)
            m_ctx.shareCard(m_shareButton);
        else
            copyShareCard(m_ctx);
    });
    // Each setting under a caption that says what it sets.
    auto setting = [this, buttons](const QString& caption, Button* button) {
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        QLabel* t = label(m_card, metrics::kCaptionSize, false);
        t->setText(caption);
        colour(t, colors::kCaption);
        column->addWidget(t);
        column->addWidget(button, 0, Qt::AlignHCenter);
        buttons->addLayout(column);
    };
    setting(tr("Daily Goal"), m_goalButton);
    setting(tr("Greeting"), m_modeButton);
    buttons->addWidget(m_shareButton, 0, Qt::AlignBottom);
    g->addLayout(buttons, 9, 0, 1, 2);
}

void StreakGreeting::addActionsRow(QGridLayout* g) {
    auto* actions = new QHBoxLayout;
    auto* calendar = new Button(tr("Show Activity"), m_card);
    calendar->onClick([this] {
        // Copied to a local first, because dismiss() may take this screen down; after it nothing
        // of the screen is touched.
        auto show = m_ctx.showCalendar;
        dismiss();
        if (show) show();
    });
    m_goButton = new Button(m_launch ? tr("Let's Get Started") : tr("Get Back To It"), m_card);
    m_goButton->setKind(Button::Kind::Filled);
    m_goButton->onClick([this] { dismiss(); });
    actions->addWidget(calendar);
    actions->addWidget(m_goButton);
    g->addLayout(actions, 10, 0, 1, 2);
}

// Each choice stores the goal and redraws at once, since the goal decides colours, praise and the
// button text.
void StreakGreeting::showGoalMenu() {
    auto* menu = new DropdownMenu;
    // Ticks compare in steps of five, so a stored goal between two entries marks the lower one: 32
    // / 5 = 6 matches 30 / 5 = 6. Anything from 0 to 4 marks No Goal.
    const int goal = m_ctx.config.daily_goal_minutes_new;
    menu->addItem(
        tr("No Goal"), [this] { m_ctx.config.daily_goal_minutes_new.set(0), showFigures(); }, goal / 5 == 0);
    for (int m = 5; m <= 150; m += 5)
        menu->addItem(
            QStringLiteral("%1 %2").arg(m).arg(tr("minutes")),
            [this, m] { m_ctx.config.daily_goal_minutes_new.set(m), showFigures(); }, goal / 5 == m / 5);
    menu->popup(m_goalButton);
}

void StreakGreeting::showModeMenu() {
    auto* menu = new DropdownMenu;
    for (StreaksMode mode :
         {StreaksMode::EveryLaunch, StreaksMode::OnceADay, StreaksMode::OnceAWeek, StreaksMode::Never})
        menu->addItem(
            modeText(mode), [this, mode] { m_ctx.config.show_streaks_mode.set(mode), showFigures(); },
            m_ctx.config.show_streaks_mode == mode);
    menu->popup(m_modeButton);
}

void StreakGreeting::queryFigures() {
    m_query->request([this]() -> BackgroundQuery::Work {
        StatsManager& stats = m_ctx.stats;
        // The time is fixed before the work is made, so the query doesn't depend on when it gets
        // to run.
        const double now = m_ctx.clock.secondsSince1970();
        return [this, &stats, now]() -> std::function<void()> {
            auto r = std::make_shared<StreakScreenResults>(queryGreeting(stats, now));
            return [this, r] {
                m_results = *r;
                // New figures may meet a goal of another day than before, so the phrase is picked
                // again for them.
                m_praise.clear();
                showFigures();
            };
        };
    });
}

void StreakGreeting::viewWillAppear() {
    // The sharing card is a still picture and needs no timer. At half a second the counter shows a
    // new second soon after it falls.
    if (!m_sharing) m_timer = uiScheduler().callEvery(0.5, [this] { tick(); });
}

void StreakGreeting::viewWillDisappear() { m_timer.reset(); }

// The labels exist only once the view has loaded; until then these getters return an empty text.
QString StreakGreeting::greetingText() const { return m_greeting ? m_greeting->text() : QString(); }
QString StreakGreeting::currentStreakText() const { return m_current ? m_current->text() : QString(); }
QString StreakGreeting::bestStreakText() const { return m_best ? m_best->text() : QString(); }
QString StreakGreeting::counterText() const { return m_counter ? m_counter->text() : QString(); }
QString StreakGreeting::praiseText() const { return m_message ? m_message->text() : QString(); }
QString StreakGreeting::previousDayTitle() const { return m_prevTitle ? m_prevTitle->text() : QString(); }

// Needs the labels and the face, so it must not run before addFigures(). It may run any number of
// times: each call derives the goal flags and texts anew, and only the praise is carried over.
void StreakGreeting::showFigures() {
    const double now = m_ctx.clock.secondsSince1970();
    const double today = localStartOfDay(now);
    const StreakScreenResults& r = m_results;
    const OVConfig& cfg = m_ctx.config;
    const int goal = cfg.daily_goal_minutes_new;
    m_greeting->setText(greetingForHour(localHour(now)));
    m_date->setText(QLocale().toString(QDateTime::fromSecsSinceEpoch(qint64(now)).date(), QLocale::LongFormat));
    // A negative count means there is no figure, and the label keeps what it had.
    if (r.longestStreak.dayCount >= 0) m_best->setText(dayCountText(r.longestStreak.dayCount));
    if (r.latestStreak.dayCount >= 0) m_current->setText(dayCountText(r.latestStreak.dayCount));

    // Counted from the start of today to the previous day's last time. Below 2 reads Yesterday; 3
    // reads 3 Days Ago.
    const int ago = daysAgo(today, r.previousDay.lastTime);
    const QString agoText = ago < 2 ? tr("Yesterday") : tr("%1 Days Ago").arg(ago);
    // A first time within a day of the 1970 epoch doesn't count as a real date, and the figure and
    // its caption are then hidden.
    const bool previousExists = r.previousDay.count >= 1 && r.previousDay.firstTime > 86400;
    m_pastGoalMet = false;
    if (r.previousDay.count >= 1) {
        const double d = r.previousDay.session.duration;
        // The goal is in minutes and the duration in seconds: a goal of 30 is met from 1800 s. A
        // goal of 0 is never met.
        m_pastGoalMet = goal > 0 && d >= goal * 60.0;
        m_prev->setText(practiceTime(d));
        colour(m_prev, m_pastGoalMet ? kGood : colors::kText);
        m_prevTitle->setText(agoText);
        m_prev->setVisible(previousExists);
        m_prevTitle->setVisible(previousExists);
    } else {
        m_prev->setText(QStringLiteral("–"));
    }
    m_todayGoalMet = false;
    // With a count below 2 for today, the face shows the previous day. The counter takes that
    // day's caption only on the sharing card; the greeting still counts today.
    if (r.today.count < 2) {
        m_showingPast = true;
        m_counterTitle->setText(m_sharing && previousExists ? agoText : tr("Today"));
    } else {
        m_showingPast = false;
        m_counterTitle->setText(tr("Today"));
        const RunningSession run = m_ctx.session ? m_ctx.session() : RunningSession{now};
        // Adds the time since the last write to the stored duration: with a goal of 30, 1750 s
        // stored and a write 60 s ago give 1810, which meets 1800. The maximum keeps a clock
        // behind the last write from subtracting. The sharing card skips today's goal, so only the
        // past day can bring it praise.
        m_todayGoalMet =
            !m_sharing && goal > 0 && r.today.session.duration + std::max(0.0, now - run.lastWrite) >= goal * 60.0;
        colour(m_counter, m_todayGoalMet ? kGood : colors::kText);
    }
    SessionFace& f = m_circle->face();
    f.showGoalProgressBars = true;
    f.showQuestionFaceWhenEmpty = false;
    f.showBgLayer = m_sharing;
    m_circle->updateGoals(goalsFor(cfg, 1));
    m_circle->setup(m_showingPast ? r.previousDay : r.today, r.metronome, r.recordings, &r.toneGen);
    if (m_showingPast && previousExists) {
        m_smileTitle->setText(ago < 2 ? tr("Activity Yesterday") : tr("Activity %1 Days Ago").arg(ago));
        // A height of 0 means the window has no size yet; the caption is then allowed, and
        // resizeEvent() hides it if the window turns out short.
        m_smileTitle->setVisible(m_sharing || height() >= 480 || height() == 0);
    } else {
        m_smileTitle->hide();
    }
    // One phrase a showing: chosen once, kept while the figures stay.
    if (m_praise.isEmpty() && (m_todayGoalMet || m_pastGoalMet)) {
        // Today's goal wins when both are met, so the phrase doesn't speak of last time.
        const QStringList list = m_todayGoalMet ? todayAffirmations() : pastAffirmations();
        m_praise = list[int(QRandomGenerator::global()->generate() % std::uint32_t(list.size()))];
    }
    // Raising or removing the goal can undo the success, and the phrase goes with it; meeting a
    // goal again picks a new one.
    if (!m_todayGoalMet && !m_pastGoalMet) m_praise.clear();
    m_message->setText(m_praise);
    // The sharing card has neither button.
    if (m_modeButton) m_modeButton->setText(modeText(cfg.show_streaks_mode));
    if (m_goalButton) m_goalButton->setText(goal == 0 ? tr("None") : QStringLiteral("%1 %2").arg(goal).arg(tr("min")));
    // Comes last because tick() chooses its source by m_showingPast, which was settled above.
    tick();
}

// The sharing card shows the past day's fixed duration when it presents that day. Otherwise the
// context's running total is used, or today's stored duration where no such callback is set.
void StreakGreeting::tick() {
    const double elapsed = m_sharing && m_showingPast ? m_results.previousDay.session.duration
                           : m_ctx.currentDayElapsed  ? m_ctx.currentDayElapsed()
                                                      : m_results.today.session.duration;
    m_counter->setText(practiceTime(elapsed));
}

void StreakGreeting::resizeEvent(QResizeEvent* e) {
    ViewController::resizeEvent(e);
    // A resize can arrive before the view has loaded, when there are no labels yet.
    if (!m_date) return;
    // A short window drops the date and the face's caption to keep the figures and the buttons apart.
    const bool roomy = m_sharing || height() >= 480;
    m_date->setVisible(roomy);
    if (!roomy) m_smileTitle->hide();
}

// The card's background is painted here on the screen, beneath m_card, from that widget's
// geometry.
void StreakGreeting::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_sharing) {
        QLinearGradient bg(0, height(), width(), 0);
        bg.setColorAt(0, QColor::fromRgbF(0.35f, 0.2f, 0.48f));
        bg.setColorAt(1, QColor::fromRgbF(0.14f, 0.2f, 0.75f));
        p.fillRect(rect(), bg);
    }
    if (m_card) {
        // Half a pixel inwards, so the 1 px outline falls on whole pixels and stays inside the
        // card's area.
        const QRectF c = QRectF(m_card->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.45f), 1));
        p.setBrush(m_sharing ? QColor(0, 0, 0, 90) : colors::kCard);
        p.drawRoundedRect(c, 12, 12);
    }
}

namespace {
/// Builds the sharing card off screen, waits for its figures on the worker, then hands its picture over.
void withShareCard(DiaryContext& context, std::function<void(const QImage&)> done) {
    auto* card = new StreakGreeting(context, true);
    // Lets show() lay the card out without a window appearing.
    card->setAttribute(Qt::WA_DontShowOnScreen);
    card->resize(kShareSide, kShareSide);
    card->show();
    // Loading starts the query, so it has to come before the busy() check below; otherwise the
    // card would be rendered without its figures.
    card->loadViewIfNeeded();
    QPointer<StreakGreeting> guard(card);
    auto finish = [guard, done = std::move(done)] {
        // The card may be gone by the time the query ends; done is then not called.
        if (!guard) return;
        guard->resize(kShareSide, kShareSide);
        // New texts are normally laid out by a later event; activating the layout now makes the
        // picture show the final positions.
        if (guard->layout()) guard->layout()->activate();
        QImage image(kShareSide, kShareSide, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is filled before anything is painted on it.
        image.fill(Qt::black);
        guard->render(&image);
        done(image);
        // Deferred, because this can run inside a signal of the card's own query.
        guard->deleteLater();
    };
    if (!card->query().busy()) {
        // With no query pending the picture is ready now, so done runs before this function
        // returns.
        finish();
        return;
    }
    // The card is the context object, so the connection ends with it.
    QObject::connect(&card->query(), &BackgroundQuery::idle, card, finish);
}
}  // namespace

void StreakGreeting::saveShareCard(DiaryContext& context, const std::filesystem::path& file,
                                   std::function<void(bool, QString)> done) {
    // The path and the callback are captured by value, since the picture usually comes after this
    // call has returned.
    withShareCard(context, [file, done = std::move(done)](const QImage& image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        std::string error;
        // The picture is encoded in memory first, and the file is written only if that worked.
        // done gets the writer's error text on failure and an empty one on success.
        const bool ok = image.save(&buffer, "PNG") &&
                        writeExportedFile(file, std::string_view(bytes.constData(), std::size_t(bytes.size())), &error);
        if (done) done(ok, ok ? QString() : QString::fromStdString(error));
    });
}

// Replaces what the clipboard held; done, if given, is called after the picture is there.
void StreakGreeting::copyShareCard(DiaryContext& context, std::function<void()> done) {
    withShareCard(context, [done = std::move(done)](const QImage& image) {
        QApplication::clipboard()->setImage(image);
        if (done) done();
    });
}

// Hands the picture to the caller. Unlike the other two, done must be set here, as it is called
// without a check.
void StreakGreeting::makeShareCard(DiaryContext& context, std::function<void(const QImage&)> done) {
    withShareCard(context, std::move(done));
}

}  // namespace ov::ui
