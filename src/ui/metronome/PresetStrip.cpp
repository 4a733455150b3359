#include "ui/metronome/PresetStrip.h"

#include "app/MetronomeGroupDocument.h"
#include "app/metronome/MeterTexts.h"
#include "model/MetroPreset.h"
#include "model/MetronomePresetGroup.h"
#include "model/OVConfig.h"
#include "ui/controls/QuilButton.h"
#include "ui/kit/Animation.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Theme.h"
#include "ui/metronome/MetronomePageLook.h"
#include "ui/metronome/screens/MetroPresetCellBackground.h"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ov::ui {

using namespace metronomelook;

namespace {

constexpr int kStripRow = 56;    // one row: the cells are this less their margin
constexpr int kCellMargin = 12;  // of the row's height, above and below the cells together
constexpr int kCellGap = 4;
constexpr int kButtonGap = 4;
constexpr int kNarrowWidth = 600;  // below this the switches stand above the cells
constexpr int kWideCells = 700;    // wider rows of cells take wider cells
constexpr double kDisabledOpacity = 0.6;

QString notAvailableYet() { return QCoreApplication::translate("ov::ui::PresetStrip", "not available yet"); }

QuilButton* makeSwitch(QWidget* parent, const QString& name, Icon icon, const QString& text, const QColor& on) {
    auto* b = new QuilButton(text, parent);
    b->cornerRadius = 6;
    b->borderColor = Qt::transparent;
    b->normalBackgroundColor = Qt::transparent;
    b->selectedBackgroundColor = on;
    if (icon != Icon::None) b->setIcon(makeIcon(icon, colors::kText));
    b->setAccessibleName(name);
    b->setToolTip(name + QStringLiteral(" — ") + notAvailableYet());
    b->setFocusPolicy(Qt::TabFocus);
    b->setEnabled(false);
    return b;
}

}  // namespace

PresetStrip::PresetStrip(const OVConfig& config, const MetronomeGroupDocument& groups, const MeterSubdivInfo& info,
                         QWidget* parent)
    : QWidget(parent), m_config(config), m_groups(groups), m_info(info) {
    setAccessibleName(tr("Presets"));
    setToolTip(tr("Presets") + QStringLiteral(" — ") + notAvailableYet());
    m_groupLabel = new FitLabel(QString(), this);
    m_groupLabel->setColor(colors::kCaption);
    m_groupLabel->setFont(Theme::font(FontRole::Caption));
    m_nameLabel = new FitLabel(QString(), this);
    m_nameLabel->setColor(colors::kCaption);
    m_nameLabel->setFont(Theme::font(FontRole::Body));
    for (FitLabel* l : {m_groupLabel, m_nameLabel})
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const QColor listOn = colors::rgb(0.2, 0.4, 0.6, 0.7);
    m_autoAdvance = makeSwitch(this, tr("Play the presets in turn"), Icon::None,
                               QStringLiteral("\u25FC\uFE0E\u279F\u25FB\uFE0E"), listOn);
    m_loop = makeSwitch(this, tr("Loop the presets"), Icon::Repeat, QString(), listOn);
    m_countIn = makeSwitch(this, tr("Count-in of the set list"), Icon::CountIn, QString(), kCountInOn);
    m_drone = makeSwitch(this, tr("Drones of the presets"), Icon::Waveform, QString(), colors::rgb(0.2, 0.6, 0.4, 0.7));
    m_assistant = makeSwitch(this, tr("Assistant of the set list"), Icon::Tune, QString(), kAssistantOn);
    m_menu = makeSwitch(this, tr("Preset menu"), Icon::Menu, QString(), Qt::transparent);
    m_buttons = {m_autoAdvance, m_loop, m_countIn, m_drone, m_assistant, m_menu};
    m_cellColor = MetroPresetCellBackground().fillColor();  // a cell neither playing nor in the range
    setEnabled(false);
    setOpacity(this, kDisabledOpacity);
    refresh(0);
}

int PresetStrip::heightFor(int width) { return width < kNarrowWidth ? kRow + kButtonGap + kStripRow : kStripRow; }

void PresetStrip::refresh(int currentItem) {
    const MetronomePresetGroup& group = m_groups.currentGroup();
    m_groupLabel->setText(QString::fromStdString(group.name));
    m_nameLabel->setText(QString::fromStdString(group.getPreset(currentItem).name));
    m_autoAdvance->setSelected(m_config.metro_sequence_active);
    m_loop->setSelected(group.loop_presets);
    m_loop->setVisible(m_config.metro_sequence_active);
    m_countIn->setSelected(group.do_countin);
    m_drone->setSelected(group.drone_enabled);
    // The strip stands on the normal page, whose automation this is whenever it shows.
    const MetroPreset& a = m_groups.automation();
    m_assistant->setSelected(a.overrideDuration || a.bar_silence_enabled || a.random_beat_silence || a.usetempo);
    layoutStrip();
    update();
}

QString PresetStrip::cellText(int index) const {
    const MetronomePresetGroup& group = m_groups.currentGroup();
    if (index < 0 || index >= group.count()) return {};
    const MetroPreset& p = group.getPreset(index);
    const QString meter =
        p.meterMap.empty() ? QString() : QString::fromStdString(meterStringForCustomMeter(m_info, p.meterMap.front()));
    const QString bars = QStringLiteral("x%1").arg(int(std::lround(p.total_bars)));
    const QString name = QString::fromStdString(p.name);
    return name.isEmpty() ? meter + QLatin1Char('\n') + bars
                          : name + QLatin1Char('\n') + meter + QStringLiteral("  ") + bars;
}

void PresetStrip::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutStrip();
}

void PresetStrip::layoutStrip() {
    const int W = width(), H = height();
    QList<QuilButton*> shown;
    for (QuilButton* b : m_buttons)
        if (!b->isHidden()) shown.append(b);
    const int buttonsW = int(shown.size()) * kRow + (int(shown.size()) - 1) * kButtonGap;
    QRect labels, buttons;
    if (W < kNarrowWidth) {
        // The switches with the names above, the cells the whole width below.
        buttons = QRect(W - buttonsW, 0, buttonsW, kRow);
        labels = QRect(kGap, 0, std::max(0, W - buttonsW - 2 * kGap), kRow);
        m_cellArea = QRect(0, kRow + kButtonGap, W, std::max(0, H - kRow - kButtonGap));
    } else {
        const int labelsW = std::clamp(W / 6, 120, 200);
        labels = QRect(kGap, 0, labelsW, H);
        buttons = QRect(W - buttonsW - kGap / 2, (H - kRow) / 2, buttonsW, kRow);
        m_cellArea =
            QRect(labels.right() + 1 + kGap, 0, std::max(0, buttons.left() - kGap - labels.right() - 1 - kGap), H);
    }
    m_groupLabel->setGeometry(labels.left(), labels.top() + labels.height() / 2 - 20, labels.width(), 18);
    m_nameLabel->setGeometry(labels.left(), labels.top() + labels.height() / 2 - 2, labels.width(), 22);
    int x = buttons.left();
    for (QuilButton* b : shown) {
        b->setGeometry(x, buttons.top(), kRow, kRow);
        x += kRow + kButtonGap;
    }

    // An odd number of cells fills the row, wider ones in a wide row; a short list stands in the middle.
    m_cells.clear();
    const int cw = m_cellArea.width();
    int n = int(std::floor(float(cw) / (cw > kWideCells ? 94.0f : 64.0f)));
    if (n % 2 == 0) n += 1;
    const int cellW = (cw - kCellGap * (n - 1)) / n;
    const int cellH = m_cellArea.height() - kCellMargin;
    if (cellW <= 0 || cellH <= 0) return;
    const int k = m_groups.currentGroup().count();
    const int inset = (cellW + kCellGap) * k < cw ? (cw - (cellW + kCellGap) * k) / 2 : 0;
    for (int i = 0; i < std::min(k, n); ++i)
        m_cells.append(QRect(m_cellArea.left() + inset + i * (cellW + kCellGap), m_cellArea.top() + kCellMargin / 2,
                             cellW, cellH));
}

void PresetStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::kCard);
    p.drawRoundedRect(QRectF(rect()), metrics::kRadius, metrics::kRadius);
    p.setFont(Theme::font(FontRole::Caption));
    if (m_cells.isEmpty() && m_groups.currentGroup().count() == 0) {
        p.setPen(colors::kCaption);
        p.drawText(m_cellArea, Qt::AlignCenter, tr("No presets in this set list"));
    }
    for (int i = 0; i < m_cells.size(); ++i) {
        const QRectF r = m_cells[i];
        p.setPen(Qt::NoPen);
        p.setBrush(m_cellColor);
        p.drawRoundedRect(r, MetroPresetCellBackground::kCornerRadius, MetroPresetCellBackground::kCornerRadius);
        p.setPen(colors::kText);
        QStringList lines = cellText(i).split(QLatin1Char('\n'));
        for (QString& line : lines)
            line = p.fontMetrics().elidedText(line, Qt::ElideRight, int(r.width()) - 4);
        p.drawText(r.adjusted(2, 0, -2, 0), Qt::AlignCenter, lines.join(QLatin1Char('\n')));
    }
}

}  // namespace ov::ui
