/*
 * Builds the rows of a settings-like list from child widgets in horizontal layouts, with painting
 * and input handled by the rows themselves. The swipe row instead moves a content widget by hand:
 * its pan gesture, slide-back animation and resize handler share one offset, which keeps the
 * content's place consistent between them. The toggle row copies its colours into its buttons on
 * request, and the disclosure row reports clicks and keys through one signal.
 */
#include "ui/controls/TableCells.h"

#include "ui/controls/QuilButton.h"
#include "ui/kit/Gestures.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Switch.h"
#include "ui/kit/Theme.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace ov::ui {

namespace {
constexpr double kSlideBack = 0.2;

QLabel* titleLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    Theme::setTextColor(l, colors::grey(1.0, 0.8));
    l->setFont(Theme::font(FontRole::Body, 16));
    return l;
}
}  // namespace

BasicSwipeCell::BasicSwipeCell(QWidget* parent)
    : QWidget(parent), m_content(new QWidget(this)), m_pan(new PanGesture(this)) {
    setMinimumHeight(metrics::kRowHeight);
    m_content->setAutoFillBackground(true);
    // Vertical drags stay with the list.
    m_pan->shouldBegin = [this](Gesture&) {
        // The comparison is strict, so an exact diagonal such as 10 by 10 is left to the list too.
        return std::abs(m_pan->translation().x()) > std::abs(m_pan->translation().y());
    };
    m_pan->handler = [this](Gesture& g) {
        switch (g.state()) {
            case Gesture::State::Began:
                m_triggered = false;
                // A slide-back still running from the previous drag would otherwise keep moving
                // the content against the finger.
                m_back.stop();
                [[fallthrough]];
            case Gesture::State::Changed: {
                const float x = float(m_pan->translation().x());
                m_offset = offsetFor(x);
                // The direction is fixed at the first crossing of the threshold; dragging back the
                // other way within the same drag does not change it.
                if (!m_triggered && std::abs(x) >= threshold()) {
                    m_triggered = true;
                    m_left = x < 0;
                }
                m_content->move(int(m_offset), 0);
                break;
            }
            case Gesture::State::Ended:
            case Gesture::State::Cancelled: {
                const bool ended = g.state() == Gesture::State::Ended;
                // A cancelled drag slides back as well. The offset is updated along with the
                // position so that a resize during the slide keeps the content where it is.
                m_back.start(this, m_offset, 0, kSlideBack, [this](double v) {
                    m_offset = float(v);
                    m_content->move(int(v), 0);
                });
                if (ended) emit swiped(m_left);
                break;
            }
            default:
                break;
        }
    };
}

// A width of 200 gives 40; 400 would give 80 and is held at 50, and 60 would give 12 and is raised
// to 15.
float BasicSwipeCell::threshold() const { return std::clamp(float(width()) / 5.0f, 15.0f, 50.0f); }

// The two branches meet at the threshold, where the logarithm is 0, so the row does not jump. With
// a threshold of 50, a drag of 500 moves it log10(10) + 1 = 2 thresholds, that is 100, and -500
// moves it -100.
float BasicSwipeCell::offsetFor(float x) const {
    const float t = threshold();
    if (std::abs(x) <= t) return x;
    return std::copysign((std::log10(std::abs(x) / t) + 1.0f) * t, x);
}

// The content is in no layout, so its size is set here, at the current offset rather than at 0.
void BasicSwipeCell::resizeEvent(QResizeEvent*) { m_content->setGeometry(int(m_offset), 0, width(), height()); }

void BasicSwipeCell::contextMenuEvent(QContextMenuEvent* e) {
    emit swiped(true);
    e->accept();
}

SwitchTableCell::SwitchTableCell(const QString& title, QWidget* parent)
    : QWidget(parent), labelItem(titleLabel(title, this)), switchItem(new Switch(this)) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(16, 4, 12, 4);
    l->addWidget(labelItem, 1);
    l->addWidget(switchItem);
    // The label is a separate widget, so the switch needs the title as its own name for screen
    // readers.
    switchItem->setAccessibleName(title);
    setMinimumHeight(metrics::kRowHeight);
}

TextFieldTableCell::TextFieldTableCell(const QString& title, QWidget* parent)
    : QWidget(parent), labelItem(titleLabel(title, this)), textField(new QLineEdit(this)) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(16, 4, 12, 4);
    l->addWidget(labelItem);
    // Here the field, not the title, takes the spare width.
    l->addWidget(textField, 1);
    textField->setAccessibleName(title);
    setMinimumHeight(metrics::kRowHeight);
}

TwoTogglesTableCell::TwoTogglesTableCell(const QString& title, QWidget* parent)
    : QWidget(parent),
      labelItem(titleLabel(title, this)),
      button1Item(new QuilButton(this)),
      button2Item(new QuilButton(this)) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(16, 4, 12, 4);
    l->addWidget(labelItem, 1);
    for (auto* b : {button1Item, button2Item}) {
        b->cornerRadius = 6;
        b->borderColor = QColor::fromRgbF(0.6f, 0.6f, 0.6f, 0.5f);
        b->setMinimumWidth(96);
        l->addWidget(b);
    }
    // Member initialisers have run by now, so the buttons receive the default colours.
    refresh();
    setMinimumHeight(metrics::kRowHeight + 8);
}

// The buttons hold copies of the two colours: after changing either member, call this to make it
// show.
void TwoTogglesTableCell::refresh() {
    for (auto* b : {button1Item, button2Item}) {
        b->normalBackgroundColor = normalButtonColor;
        b->selectedBackgroundColor = selectedButtonColor;
        b->update();
    }
}

CustomTableViewCell::CustomTableViewCell(const QString& title, QWidget* parent)
    : QWidget(parent), textLabel(titleLabel(title, this)), detailLabel(new QLabel(this)) {
    auto* l = new QHBoxLayout(this);
    // The right margin keeps the texts clear of the chevron, which spans from 36 to 12 pixels off
    // the right edge, leaving a gap of 8. It stays reserved when no chevron is shown.
    l->setContentsMargins(16, 4, 44, 4);
    l->addWidget(textLabel, 1);
    l->addWidget(detailLabel);
    Theme::setTextColor(detailLabel, colors::rgb(0.9, 0.9, 1.0, 0.7));
    detailLabel->hide();
    // Without a focus policy the row could not be reached by Tab and would get no key presses.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    setMinimumHeight(metrics::kRowHeight);
}

void CustomTableViewCell::setDisclosure(bool on) {
    m_disclosure = on;
    update();
}

void CustomTableViewCell::setDetail(const QString& detail) {
    detailLabel->setText(detail);
    // An empty detail hides the label, so the layout gives its room to the title.
    detailLabel->setVisible(!detail.isEmpty());
}

void CustomTableViewCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), colors::grey(0.3));
    if (m_disclosure) {
        p.setOpacity(0.5);
        paintIcon(p, Icon::Forward, QRectF(width() - 36, height() / 2.0 - 12, 24, 24), colors::kText);
        // Full opacity is restored so that the focus ring is not drawn at half strength.
        p.setOpacity(1);
    }
    if (Theme::showsFocus(this)) Theme::paintFocusRing(p, rect().adjusted(2, 2, -2, -2), 4);
}

void CustomTableViewCell::mouseReleaseEvent(QMouseEvent* e) {
    // Releasing outside the row abandons the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit activated();
}

void CustomTableViewCell::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)
        emit activated();
    else
        QWidget::keyPressEvent(e);
}

CustomHeaderFooterView::CustomHeaderFooterView(const QString& text, QWidget* parent)
    : QWidget(parent), textLabel(new QLabel(text, this)) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(16, 4, 16, 4);
    l->addWidget(textLabel);
    Theme::setTextColor(textLabel, colors::grey(1.0, 0.75));
    textLabel->setFont(Theme::font(FontRole::Caption, 0, QFont::DemiBold));
}

void CustomHeaderFooterView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Children are painted after their parent, so the fill lies beneath the text.
    p.fillRect(rect(), colors::grey(0.4));
}

}  // namespace ov::ui
