#pragma once

#include "ui/kit/ViewController.h"
#include "ui/stats/DiaryContext.h"

class QVBoxLayout;

namespace ov::ui {

class BackgroundQuery;

/// The practice diary's fixed periods, one row each: the current and the previous session, the last 24 hours,
/// 7, 30 and 90 days, and all time, each with its tuned time, practice time, metronome time and tuning bar. A row
/// opens the detail of its period; its notes button the performed notes (live for the current session).
class StatsTableScreen : public ViewController {
    Q_OBJECT
public:
    explicit StatsTableScreen(DiaryContext& context, QWidget* parent = nullptr);
    const std::vector<StatsRangeSummary>& rows() const { return m_rows; }
    BackgroundQuery& query() const { return *m_query; }
    /// The texts of a row as shown: title, tuned time, practice time, metronome time (empty when it has none).
    QStringList rowTexts(int row) const;
    void openRow(int row, bool notes);

protected:
    void viewDidLoad() override;

private:
    void rebuild();

    DiaryContext& m_ctx;
    BackgroundQuery* m_query = nullptr;
    std::vector<StatsRangeSummary> m_rows;
    QVBoxLayout* m_list = nullptr;
    std::vector<QStringList> m_texts;
};

}  // namespace ov::ui
