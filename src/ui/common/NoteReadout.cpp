/*
 * Draws a note reading as a large name with its accidental and octave, above rows for cents,
 * frequency and interval. The setters copy finished texts into the widget and ask for a repaint
 * when something has changed; layoutTexts turns the size, the options and the presence of an
 * equal-temperament offset into rectangles, and paintEvent fills them. A change in which rows
 * exist must therefore go through layoutTexts before the next paint, and through updateGeometry,
 * as the size hint counts the same rows. The last note's texts stay when a reading has none, and
 * only colour and dimming follow.
 */
#include "ui/common/NoteReadout.h"

#include "ui/kit/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {
constexpr double kPadding = metrics::kGrid;
/// Heights of the three lines relative to the note name.
constexpr double kSmallRatio = 0.3;
constexpr double kLineRatio = 0.28;
/// The note name's box is this many name sizes wide, enough for the widest name ("Sol", "Dha").
constexpr double kNameWidthRatio = 1.25;
/// Height of the row of the offset from equal temperament, in lines.
constexpr double kEqualRowShare = 0.6;

QString centsUnit() { return QStringLiteral(" ¢"); }
}  // namespace

const QColor& NoteReadout::inTuneColor() { return colors::kInTune; }
const QColor& NoteReadout::normalColor() { return colors::kText; }

NoteReadout::NoteReadout(QWidget* parent) : QWidget(parent) {
    // paintEvent draws no background, so Qt has to prepare it before each paint; otherwise old
    // figures would remain under the new ones.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAccessibleName(tr("Note"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Gives the rectangles and font sizes their values before the first resize event arrives.
    layoutTexts();
}

// The options decide which rows exist, so the size hint and the rectangles go out of date together
// and both are renewed here.
void NoteReadout::setOptions(const Options& options) {
    m_options = options;
    updateGeometry();
    layoutTexts();
    update();
}

// Compactness changes only the upper limit of the name's size. Where the widget's width or height
// is the tighter limit in both modes, the drawing stays the same.
void NoteReadout::setCompact(bool compact) {
    if (compact == m_compact) return;
    m_compact = compact;
    updateGeometry();
    layoutTexts();
    update();
}

double NoteReadout::heroSize() const { return m_compact ? metrics::kHeroCompact : metrics::kHeroRegular; }

// The rows must be counted as in layoutTexts. Cents and frequency share one line and count once,
// so with the interval and the equal-temperament row the total is 1 + 1 + 0.6 = 2.6.
QSize NoteReadout::sizeHint() const {
    const double h = heroSize();
    const double lines = (m_options.showCents || m_options.showFrequency ? 1 : 0) + (m_options.showInterval ? 1 : 0) +
                         (m_options.showCents && !m_equalCents.isEmpty() ? kEqualRowShare : 0);
    // As the texts are laid out at the full size: the lines never drop below the body size.
    const double line = std::max(double(metrics::kBodySize), h * kLineRatio) * 1.6;
    return QSize(int(h * 2.6 + 2 * kPadding), int(std::ceil(h * 1.15 + lines * line + 2 * kPadding)));
}

QSize NoteReadout::minimumSizeHint() const { return QSize(160, 96); }

void NoteReadout::resizeEvent(QResizeEvent*) { layoutTexts(); }

void NoteReadout::layoutTexts() {
    QRectF area = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const bool equalRow = m_options.showCents && !m_equalCents.isEmpty();
    const double lines = (m_options.showCents || m_options.showFrequency ? 1 : 0) + (m_options.showInterval ? 1 : 0) +
                         (equalRow ? kEqualRowShare : 0);
    // The note name takes what the lines leave, at most the hero size; the lines scale with it.
    const double byHeight = area.height() / (1.15 + lines * 0.42);
    const double byWidth = area.width() / 2.6;
    // The tightest of the three limits wins, but the name never drops below 16. An inner width of
    // 260 allows 260 / 2.6 = 100, if the height and the hero size allow it too. The lines stop
    // shrinking at the body size, before the name does.
    m_nameSize = std::max(16.0, std::min({heroSize(), byHeight, byWidth}));
    m_smallSize = m_nameSize * kSmallRatio;
    m_lineSize = std::max(double(metrics::kBodySize), m_nameSize * kLineRatio);

    const double nameHeight = m_nameSize * 1.15;
    // The block stands in the middle of the height it is given.
    const double blockHeight = nameHeight + lines * m_lineSize * 1.6;
    // Spare height is split evenly above and below. With none to spare the shift is 0, so the
    // block starts at the padding and not above it.
    area.moveTop(area.top() + std::max(0.0, (area.height() - blockHeight) / 2));
    const double nameWidth = m_nameSize * kNameWidthRatio;
    const double blockWidth = nameWidth + m_smallSize * 2.2;
    // The name's box and the column of accidental and octave are centred as one block.
    const double left = area.left() + std::max(0.0, (area.width() - blockWidth) / 2);
    // The name is drawn against the right edge of this box, so the accidental and octave stand
    // close beside a short name as well as a long one, and do not move when the name changes.
    m_nameRect = QRectF(left, area.top(), nameWidth, nameHeight);
    m_accidentalRect = QRectF(m_nameRect.right(), area.top() + nameHeight * 0.08, m_smallSize * 2.2, nameHeight * 0.45);
    m_octaveRect = QRectF(m_nameRect.right(), area.top() + nameHeight * 0.5, m_smallSize * 2.2, nameHeight * 0.42);

    double y = area.top() + nameHeight;
    const double lineHeight = m_lineSize * 1.6;
    if (m_options.showCents && m_options.showFrequency) {
        const double half = area.width() / 2;
        // Each half gives up half the padding at the middle, which leaves a gap of one padding
        // between the two figures.
        m_centsRect = QRectF(area.left(), y, half - kPadding / 2, lineHeight);
        m_hzRect = QRectF(area.left() + half + kPadding / 2, y, half - kPadding / 2, lineHeight);
        y += lineHeight;
    } else if (m_options.showCents || m_options.showFrequency) {
        // Alone, either figure stands under the middle of the name rather than beside an empty half.
        m_centsRect = m_hzRect = QRectF(area.left(), y, area.width(), lineHeight);
        y += lineHeight;
    }
    // The offset from equal temperament sits under the cents, in a row of its own while it is shown.
    m_equalRect =
        QRectF(area.left(), y - lineHeight * 0.15,
               m_options.showFrequency ? area.width() / 2 - kPadding / 2 : area.width(), lineHeight * kEqualRowShare);
    // The rectangle above is set even while its row is hidden; only a visible row pushes the
    // interval down.
    if (equalRow) y += lineHeight * kEqualRowShare;
    // An empty rectangle makes paintEvent leave the interval out.
    m_intervalRect = m_options.showInterval ? QRectF(area.left(), y, area.width(), lineHeight) : QRectF();
}

// Each text is compared with the one already shown, so a reading that changes nothing visible
// causes neither a repaint nor a new accessible description.
void NoteReadout::setReading(const NoteReading& r) {
    bool changed = false;
    auto assign = [&changed](QString& shown, const QString& text) {
        if (shown != text) {
            shown = text;
            changed = true;
        }
    };
    if (r.hasNote) {
        assign(m_name, r.name);
        assign(m_accidental, r.accidental);
        assign(m_octave, QString::number(r.octave));
        assign(m_cents, centsText(r.cents, r.tenths) + centsUnit());
        const QString equal = r.hasEqualCents ? equalCentsText(r.equalCents, r.tenths) : QString();
        // Has to be worked out before the assignment below overwrites the old text. Only the row's
        // coming or going moves the other rows; a new figure in the same row needs no layout.
        const bool rowChanges = equal.isEmpty() != m_equalCents.isEmpty();
        assign(m_equalCents, equal);
        if (rowChanges) {
            layoutTexts();
            updateGeometry();
        }
        assign(m_hz, frequencyText(r.hz));
    }
    // A reading without a note never counts as in tune, so the texts kept from the last note lose
    // the in-tune colour.
    const bool inTune = r.hasNote && r.inTune;
    if (inTune != m_inTune) {
        m_inTune = inTune;
        changed = true;
    }
    const bool dimmed = !r.sounding;
    if (dimmed != m_dimmed) {
        m_dimmed = dimmed;
        changed = true;
    }
    if (changed) {
        updateAccessibleText();
        update();
    }
}

// An invalid interval leaves the last one standing. A valid one replaces it only when it differs
// by more than the threshold in semitones, so that slight wavering in pitch does not keep changing
// the display.
void NoteReadout::setInterval(const IntervalReading& interval) {
    if (!interval.valid || std::abs(interval.semitones - m_lastInterval) <= kIntervalThreshold) return;
    m_lastInterval = interval.semitones;
    m_hasInterval = true;
    m_intervalText = interval.text;
    m_intervalCents = interval.centsText;
    m_intervalUp = interval.up;
    m_intervalUnison = interval.unison;
    m_intervalInTune = interval.inTune;
    update();
}

void NoteReadout::clearInterval() {
    m_hasInterval = false;
    // The next interval is then compared with 0 and not with the erased one, so that the same
    // fifth played again is shown again.
    m_lastInterval = 0;
    m_intervalText.clear();
    m_intervalCents.clear();
    m_intervalInTune = false;
    update();
}

// The padding that lines the figures up on screen is trimmed here, which gives a text such as "A
// 4, +3 ¢, 440.0 Hz". It follows the texts even where the options hide them.
void NoteReadout::updateAccessibleText() {
    setAccessibleDescription(
        QStringLiteral("%1%2 %3, %4, %5").arg(m_name, m_accidental, m_octave, m_cents.trimmed(), m_hz.trimmed()));
}

void NoteReadout::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_dimmed ? kDimmedOpacity : 1.0);
    const QColor main = m_inTune ? inTuneColor() : normalColor();

    // Hiding the name only skips its drawing: layoutTexts reserves its height either way, so the
    // lines below stay where they are.
    if (m_options.showName) {
        m_namePicture.draw(p, m_nameRect, Qt::AlignRight | Qt::AlignVCenter, m_name,
                           Theme::font(FontRole::Hero, m_nameSize), main);
        m_accidentalPicture.draw(p, m_accidentalRect, Qt::AlignLeft | Qt::AlignBottom, m_accidental,
                                 Theme::font(FontRole::Hero, m_smallSize * 1.4), main);
        m_octavePicture.draw(p, m_octaveRect, Qt::AlignLeft | Qt::AlignVCenter, m_octave,
                             Theme::font(FontRole::Hero, m_smallSize * 1.2), colors::kCaption);
    }
    const QFont line = Theme::font(FontRole::Title, m_lineSize);
    p.setFont(line);
    if (m_options.showCents) {
        p.setPen(main);
        // Beside the frequency a figure keeps its padded width, so that the frequency stays put; alone it is
        // centred as it reads.
        const bool beside = m_options.showFrequency;
        const Qt::Alignment side = (beside ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter;
        p.drawText(m_centsRect, side, beside ? m_cents : m_cents.trimmed());
        if (!m_equalCents.isEmpty()) {
            p.setPen(colors::kCaption);
            p.setFont(Theme::font(FontRole::Caption, std::max(double(metrics::kCaptionSize), m_lineSize * 0.6)));
            p.drawText(m_equalRect, side, beside ? m_equalCents : m_equalCents.trimmed());
            // The frequency below is drawn in the line font, so it has to be put back after the
            // smaller caption font.
            p.setFont(line);
        }
    }
    if (m_options.showFrequency) {
        p.setPen(colors::kCaption);
        if (m_options.showCents)
            p.drawText(m_hzRect, Qt::AlignLeft | Qt::AlignVCenter, m_hz);
        else
            p.drawText(m_hzRect, Qt::AlignHCenter | Qt::AlignVCenter, m_hz.trimmed());
    }
    if (m_options.showInterval && m_hasInterval && !m_intervalRect.isEmpty()) {
        const QColor c = m_intervalInTune ? inTuneColor() : colors::kCaption;
        // An arrow up or down (none for a unison), then the interval and its deviation.
        const double a = m_lineSize * 0.7;
        const QRectF r = m_intervalRect;
        // The arrow stands 3.2 line sizes left of the middle. The two text boxes start 0.42 to its
        // right and are 2.6 and 3.4 wide, so they end about 3.2 right of the middle and the group
        // looks centred.
        const double cx = r.center().x() - m_lineSize * 3.2, cy = r.center().y();
        if (!m_intervalUnison) {
            QPainterPath arrow;
            // Widget y grows downwards, so -1 points up: the shaft then runs from cy + a/2 to cy -
            // a/2, and the head's strokes start at cy - a/6 and meet at its tip.
            const double dir = m_intervalUp ? -1 : 1;
            arrow.moveTo(cx, cy - dir * a / 2);
            arrow.lineTo(cx, cy + dir * a / 2);
            arrow.moveTo(cx - a / 3, cy + dir * a / 6);
            arrow.lineTo(cx, cy + dir * a / 2);
            arrow.lineTo(cx + a / 3, cy + dir * a / 6);
            p.setPen(QPen(c, std::max(1.5, m_lineSize / 10), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(arrow);
        }
        p.setPen(c);
        p.drawText(QRectF(cx + a * 0.6, r.top(), m_lineSize * 2.6, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   m_intervalText);
        p.drawText(QRectF(cx + a * 0.6 + m_lineSize * 2.6, r.top(), m_lineSize * 3.4, r.height()),
                   Qt::AlignRight | Qt::AlignVCenter, m_intervalCents);
    }
}

}  // namespace ov::ui
