/*
 * Lists the diary's fixed periods as cards and opens a detail or notes screen from them. Loading
 * builds blank cards at once, then a BackgroundQuery computes the summaries, and its last step
 * fills m_rows and rebuilds the list. A row's index ties everything together: summaryRowNames(),
 * m_rows, m_texts and openRow() all count in the same order, with the current session at 0.
 */
#include "ui/stats/StatsTableScreen.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "stats/StatsManager.h"
#include "stats/WallClock.h"
#include "ui/controls/Formatters.h"
#include "ui/controls/PitchStatsBar.h"
#include "ui/kit/Button.h"
#include "ui/kit/Form.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"
#include "ui/stats/BackgroundQuery.h"
#include "ui/stats/DiaryWidgets.h"
#include "ui/stats/StatsDetailScreen.h"
#include "ui/stats/StatsNotesScreen.h"

namespace ov::ui {

namespace {
// Fixed, so a card still waiting for its figures is as tall as a filled one and the list doesn't
// jump when they arrive.
constexpr int kRowHeight = 76;

QString duration(double s) { return DurationRatioNumberFormatter::durationToString(s); }

/// One period's row; a press opens its detail.
class PeriodRow : public PressableCard {
public:
    explicit PeriodRow(QWidget* parent) : PressableCard(parent) { setFixedHeight(kRowHeight); }
};
}  // namespace

StatsTableScreen::StatsTableScreen(DiaryContext& context, QWidget* parent) : ViewController(parent), m_ctx(context) {
    setTitle(tr("Practice Periods"));
    // Made here rather than on loading, so query() has an object to return from the start.
    m_query = new BackgroundQuery(this);
}

void StatsTableScreen::viewDidLoad() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // what it holds takes the focus, not the pane
    enableTouchScrolling(scroll);
    auto* content = new QWidget;
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(8, 5, 8, 8);
    m_list->setSpacing(5);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // Puts up the blank cards before the query is even asked for, since m_rows is still empty.
    rebuild();
    m_query->request([this]() -> BackgroundQuery::Work {
        // The running session is read before the work is made and copied into it, so the query
        // uses one fixed state of the session. Without a session callback the current time stands
        // in for it.
        const RunningSession s = m_ctx.session ? m_ctx.session() : RunningSession{m_ctx.clock.secondsSince1970()};
        StatsManager& stats = m_ctx.stats;
        return [this, &stats, s]() -> std::function<void()> {
            auto rows = std::make_shared<std::vector<StatsRangeSummary>>(querySummaryTable(stats, s));
            return [this, rows] {
                // Rows and cards change together in this step, so a tap finds the summary its card
                // was built from.
                m_rows = std::move(*rows);
                rebuild();
            };
        };
    });
}

// An empty list answers both an index out of range and a row whose figures haven't come yet.
QStringList StatsTableScreen::rowTexts(int row) const {
    return row >= 0 && row < int(m_texts.size()) ? m_texts[std::size_t(row)] : QStringList{};
}

// Rebuilds every card from m_rows. It needs m_list, so it can run only once viewDidLoad() has made
// the layout.
void StatsTableScreen::rebuild() {
    while (QLayoutItem* item = m_list->takeAt(0)) {
        // The closing stretch is an item without a widget, hence the check. takeAt() hands the
        // item over to the caller, so it is deleted here, separately from its widget.
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    m_texts.clear();
    const QStringList names = summaryRowNames();
    for (int i = 0; i < names.size(); ++i) {
        auto* row = new PeriodRow(m_list->parentWidget());
        auto* g = new QGridLayout(row);
        g->setContentsMargins(16, 6, 8, 6);
        QStringList texts;
        auto* title = diaryLabel(row, metrics::kBodySize, true);
        auto* tuned = diaryLabel(row, metrics::kCaptionSize, false);
        auto* practice = diaryLabel(row, metrics::kTitleSize, true, Qt::AlignRight | Qt::AlignVCenter);
        auto* metronome = diaryLabel(row, metrics::kCaptionSize, false, Qt::AlignRight | Qt::AlignVCenter);
        auto* bar = new PitchStatsBar(row);
        bar->setFixedHeight(14);
        g->addWidget(title, 0, 0);
        g->addWidget(practice, 0, 1);
        g->addWidget(tuned, 1, 0);
        g->addWidget(metronome, 1, 1);
        g->addWidget(bar, 2, 0, 1, 2);
        g->setColumnStretch(0, 1);
        // Without a summary the card keeps empty labels and gets neither a tap action nor a notes
        // button, so there is nothing to open.
        if (i < int(m_rows.size())) {
            const StatsRangeSummary& r = m_rows[std::size_t(i)];
            title->setText(names[i]);
            tuned->setText(tr("Tuned %1").arg(duration(r.tune.group.activeDuration)));
            practice->setText(duration(r.session.session.duration));
            metronome->setText(r.metronome.runCount > 0 ? tr("Metronome %1").arg(duration(r.metronome.totalDuration))
                                                        : QString());
            bar->setInTuneRatio(r.tune.group.inTuneRatio, r.tune.group.outTuneRatio, r.tune.group.farOutTuneRatio);
            auto* notes = new Button(Icon::Grid, tr("Tuning by note"), row);
            notes->onClick([this, i] { openRow(i, true); });
            // Spans all three lines of the card in a column of its own, so the button stays apart
            // from the card's tap action.
            g->addWidget(notes, 0, 2, 3, 1);
            row->tapped = [this, i] { openRow(i, false); };
            // Keeps the bare durations, without the words Tuned and Metronome that the labels add.
            texts = {title->text(), duration(r.tune.group.activeDuration), practice->text(),
                     r.metronome.runCount > 0 ? duration(r.metronome.totalDuration) : QString()};
        }
        // Blank rows add an empty entry too, which keeps the index in m_texts equal to the row.
        m_texts.push_back(texts);
        m_list->addWidget(row);
    }
    // Takes up the spare height, so the cards stay together at the top.
    m_list->addStretch();
}

void StatsTableScreen::openRow(int row, bool notes) {
    // Callers can pass any index, also before the figures have come, when every row is out of
    // range.
    if (row < 0 || row >= int(m_rows.size())) return;
    const StatsRangeSummary& r = m_rows[std::size_t(row)];
    ViewController* next = nullptr;
    if (notes) {
        auto* grid = new StatsNotesScreen(m_ctx, r.rangeStart, r.rangeEnd);
        grid->setLiveUpdate(row == 0);  // the current session follows on
        next = grid;
    } else {
        // In order: start, end, no timed event, not live.
        next = new StatsDetailScreen(m_ctx, {r.rangeStart, r.rangeEnd, 0, false});
    }
    // Pushed when the list sits in a navigation controller; otherwise the screen is presented over
    // the whole window.
    if (NavigationController* nav = navigation())
        nav->push(next);
    else
        Presentation::fullScreen(next, window());
}

}  // namespace ov::ui
