/*
 * Paints one frame of the note view from a `NoteViewScene` snapshot, through an object that lives
 * for that one paint. The constructor turns the view's size into lanes; then the strip and the
 * labels are drawn directly while boxes, bars and marks collect in paths. `fill` lays those
 * translucent paths over the labels, and the note type's picture comes last. All steps share the
 * geometry and the paths, so the gathering must be complete before `fill` runs.
 */
#include "ui/exercises/NoteViewPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "quilaudio/theory/QuilUtility.h"
#include "ui/controls/RhythmPicture.h"
#include "ui/exercises/NoteLengthPalette.h"
#include "ui/kit/Theme.h"

namespace ov::ui {
namespace {

using QuilAudio::DroneNote;
using QuilAudio::DroneNotePos;
using QuilAudio::DroneSequence;
using M = NoteViewMetrics;

constexpr double kLabelMargin = 4.0;  ///< room a note label keeps free in its box

QColor rgba(double r, double g, double b, double a) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

/// The accidental a black key is spelt with in a key: sharps when the key says so, else flats.
int overrideFor(int pitchClass, bool sharp, bool withB) {
    // The second modulo brings negative notes into range: -1 gives -1, then 11. With `withB`,
    // which only the key names pass, 11 takes the key's accidental too.
    const int pc = ((pitchClass % 12) + 12) % 12;
    const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10 || (withB && pc == 11);
    if (!black) return QuilAudio::kOverrideNone;
    return sharp ? QuilAudio::kOverrideSharp : QuilAudio::kOverrideFlat;
}

/// One paint of the view. The marks are gathered into paths as the lanes are walked and filled at the end, over the
/// labels, in the order that keeps each readable.
class NoteViewPaint {
public:
    // The sequence is dereferenced at once, so `scene.sequence` must not be null.
    NoteViewPaint(QPainter& painter, const NoteViewScene& scene)
        : m_painter(painter), m_scene(scene), m_seq(*scene.sequence) {
        w0 = scene.size.width() - 2 * M::kInset;
        h0 = scene.size.height() - 2 * M::kInset;
        wd = w0 - M::kEndGap;
        hasFermatas = m_seq.countFermatas() >= 1;
        lane = hasFermatas ? M::kFermataLane : 0.0;
        keyLane = m_seq.keys.empty() ? 0.0 : M::kKeyLane;
        // The notes get what the optional lanes leave. For a view 148 high, h0 is 144; with
        // fermatas and key changes hn is 144 - 24 - 18 = 102 and yb is 2 + 24 + 102 = 128.
        hn = h0 - lane - keyLane;
        yb = y0 + lane + hn;
        ppb = scene.pixelsPerBeat;
        visibleLeft = scene.exposed.left() - 2.0;
        visibleRight = scene.exposed.right() + 2.0;
        background = QRectF(x0, y0 + lane, std::max(wd, 0.0), hn);
    }

    void paint() {
        paintStrip();
        if (!m_seq.events.empty()) paintEvents();
        gatherBarMarks();
        if (!m_seq.keys.empty()) paintKeys();
        gatherPlaceMarks();
        fill();
        paintNoteType();
    }

private:
    /// Only the shown stretch of a long strip: its ends, when out of sight, need no corners.
    void paintStrip() {
        QRectF shown = background;
        // The 8 points exceed the corner radius of 6, so the corners of a cut strip stay outside
        // the exposed area.
        shown.setLeft(std::max(shown.left(), visibleLeft - 8));
        shown.setRight(std::min(shown.right(), visibleRight + 8));
        QPainterPath bg;
        if (shown.width() > 0) bg.addRoundedRect(shown, 6, 6);
        m_painter.fillPath(bg, rgba(0.1, 0.1, 0.1, 1.0));
    }

    QString noteName(float note, const QuilAudio::DroneKey& key, bool onlyClass) const {
        // The configuration's transposition comes off first. While the sequence plays along, the
        // repeat's transposition is added and the result lifted by octaves to 0 or above: 3 with a
        // repeat of -5 gives -2, named as 10.
        int n = int(std::rint(note)) - m_scene.transposeNote;
        if (m_scene.transposed) {
            n = int(m_scene.repeatTranspose) + n;
            while (n < 0)
                n += 12;
        }
        if (onlyClass)
            return QString::fromStdString(
                QuilAudio::QuilUtility::getNoteNameOnly(n, true, overrideFor(n, key.sharp, true)));
        return QString::fromStdString(QuilAudio::QuilUtility::getNoteName(n, overrideFor(n, key.sharp, false), false));
    }

    /// The events in sight: each note a box (the notes of a chord share the height), a bar at its pitch and its
    /// name; the fermatas in their lane, the names of one place on one line.
    void paintEvents() {
        float low = 0, high = 0;
        m_seq.getNoteRange(low, high);
        // At least 1, so that a sequence on a single pitch does not divide by zero.
        const float range = std::max(high - low, 1.0f);
        const double hb = std::max(hn * 0.25 / range, 3.0);
        // Leaves room for the lowest bar's own height. With hn 102 and a range of 12, hb is 3 and
        // pps 8.25: the highest note's bar starts at 0, the lowest at 99 and ends exactly at 102.
        const double pps = (hn - hb) / range;
        const double bpb = m_scene.beatsPerBar;
        DroneNotePos prevNote{-1, -1.0}, prevFermata{-1, -1.0};
        int chord = 1, index = 0;
        QString pendingFermata;
        QRectF pendingRect;
        // Fermata names wait here until their place is complete, since each further one at the
        // same place lengthens the text.
        auto drawFermataText = [&] {
            if (pendingFermata.isEmpty()) return;
            m_painter.setFont(fonts[1]);
            m_painter.setPen(m_scene.playing ? dimText : m_scene.fermataMode ? textColor : inactiveFermata);
            m_painter.drawText(pendingRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, pendingFermata);
            pendingFermata.clear();
        };
        for (auto it = m_seq.events.begin(); it != m_seq.events.end(); ++it) {
            const auto& [pos, ev] = *it;
            const float start = float(pos.absoluteBeat(bpb));
            const double len = ev.lengthBeats(bpb);
            double boxHeight = 0;
            if (!ev.fermata) {
                // First note of a new place: count the notes that share it, leaving out fermatas,
                // to divide the height. With hn 102, three notes get 34 each. `index` then numbers
                // them from the top.
                if (prevNote < pos || prevNote.bar < 0) {
                    auto [a, b] = m_seq.events.equal_range(pos);
                    chord = std::max(1, int(std::count_if(a, b, [](const auto& e) { return !e.second.fermata; })));
                    index = 0;
                    prevNote = pos;
                }
                boxHeight = hn / chord;
            } else {
                // A fermata at a later place completes the text of the one before.
                if ((prevFermata < pos || prevFermata.bar < 0) && !pendingFermata.isEmpty()) drawFermataText();
                boxHeight = lane;
            }
            if (start >= m_scene.beatCount) break;
            // The 1 point taken off at both ends leaves a gap of 2 between neighbours. At 48
            // points per beat, a one-beat note on beat 2 runs from 99 to 145.
            const double xl = x0 + ppb * start + 1;
            // An event that sounds past the end of the strip is cut there.
            const double xr = std::min(x0 + ppb * (start + len) - 1, wd - 1);
            const double wb = xr - xl;
            if (xl > visibleRight) break;  // every later event starts further right
            // Notes of one chord can differ in length, so a short one may be out of sight while a
            // longer one still shows. The hidden one must count in `index`, or the others would
            // move up into its slot.
            if (xr < visibleLeft) {
                if (ev.fermata)
                    prevFermata = pos;
                else
                    ++index;
                continue;
            }
            const double hbox = boxHeight - 1;
            QuilAudio::DroneKey key;
            m_seq.getKeyAt(pos, bpb, key);
            const double boxY = ev.fermata ? y0 : y0 + lane + index * boxHeight;
            if (ev.fermata)
                fermataBoxes.addRoundedRect(QRectF(xl, y0, wb, hbox), 4, 4);
            else
                noteBoxes.addRoundedRect(QRectF(xl, boxY, wb, hbox), 6, 6);
            // A rest keeps its box and shows this dash, but has no pitch bar.
            QString label = QStringLiteral("-");
            if (!ev.isRest()) {
                (ev.fermata ? fermataBars : noteBars).addRect(QRectF(xl, y0 + lane + (high - ev.note) * pps, wb, hb));
                label = noteName(ev.note, key, false);
            }
            if (ev.fermata) {
                // Further fermatas of the place join the text, which stays in the first one's
                // rectangle.
                if (prevFermata == pos && !pendingFermata.isEmpty()) {
                    pendingFermata += QLatin1Char(' ') + label;
                } else {
                    pendingFermata = label;
                    pendingRect = QRectF(xl + 3, y0, std::max(wb - 3, 0.0), lane - 1);
                }
                prevFermata = pos;
                continue;
            }
            paintNoteLabel(label, QRectF(xl, boxY, wb, boxHeight - 1), boxHeight);
            ++index;
        }
        // No later fermata follows to release the last text, whether the loop ran out or broke
        // off.
        drawFermataText();
    }

    /// A label wider than its box takes a smaller size; a box still too narrow but tall enough (short notes on a
    /// narrow window) has it upright; one too small either way shows only the pitch bar.
    void paintNoteLabel(const QString& label, QRectF textRect, double boxHeight) {
        const double wb = textRect.width();
        const bool tiny = boxHeight < 12, small = boxHeight < 18;
        // Index into `fonts`, chosen by the height of the box: 8 points below 12, 12 points below
        // 18, otherwise 16.
        int size = tiny ? 0 : small ? 1 : 2;
        const bool dim = m_scene.playing || m_scene.fermataMode;
        QColor c = dim ? dimText : textColor;
        const auto fits = [&](int f, double room) {
            return QFontMetricsF(fonts[std::size_t(f)]).horizontalAdvance(label) <= room - kLabelMargin;
        };
        bool upright = false;
        // Only one size smaller is tried lying flat; after that the label has to stand upright.
        if (!fits(size, wb) && size > 0 && fits(size - 1, wb)) {
            --size;
        } else if (!fits(size, wb)) {
            // Upright in the largest size whose line fits across the box and whose text fits along it.
            for (; size >= 1 && !upright; --size)
                upright = fits(size, boxHeight - 1) && QFontMetricsF(fonts[std::size_t(size)]).height() <= wb;
            // Takes back the loop's last decrement, which also runs after a hit: a fit at 2 leaves
            // 1, restored to 2 here. The smallest font is never used upright; starting from 0 the
            // loop does not run and the label is dropped.
            ++size;
            if (!upright) return;
        }
        m_painter.setFont(fonts[std::size_t(size)]);
        // Keeps the turn and the pens from reaching the next label or the marks.
        m_painter.save();
        if (upright) {
            // Turned a quarter to the left, reading upwards, in the middle of the box.
            m_painter.translate(textRect.center());
            m_painter.rotate(-90.0);
            // The origin is now the box's centre, so the rectangle is centred on it with its sides
            // swapped: a box 14 wide and 100 high becomes 100 by 14, from (-50, -7).
            textRect = QRectF(-textRect.height() / 2, -textRect.width() / 2, textRect.height(), textRect.width());
        }
        // A dark copy one point off serves as a shadow, only for the largest size at full
        // strength.
        if (size == 2 && !dim) {
            m_painter.setPen(QColor(0, 0, 0, 204));
            m_painter.drawText(textRect.translated(0, 1), Qt::AlignCenter | Qt::TextSingleLine, label);
        }
        m_painter.setPen(c);
        m_painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, label);
        m_painter.restore();
    }

    /// A mark above and below the strip at each bar line in sight.
    void gatherBarMarks() {
        if (m_scene.barCount <= 1) return;
        // Marks only the lines between bars: four bars give three marks, none at the start or the
        // end.
        for (int i = 1; i < m_scene.barCount; ++i) {
            const double x = x0 + ppb * m_scene.beatsPerBar * i;
            // The marks reach 6 points to each side, so one whose centre is just out of sight can
            // still show.
            if (x < visibleLeft - 8 || x > visibleRight + 8) continue;
            QPolygonF top({{x, y0 + 6}, {x - 6, y0 - 4}, {x + 6, y0 - 4}, {x, y0 + 4}});
            QPolygonF bottom({{x, yb - 4}, {x - 6, yb + 4}, {x + 6, yb + 4}, {x, yb - 4}});
            barMarks.addPolygon(top);
            barMarks.closeSubpath();
            barMarks.addPolygon(bottom);
            barMarks.closeSubpath();
        }
    }

    /// The key lane: a line and the key's name at each change.
    void paintKeys() {
        const double yk = y0 + h0 - M::kKeyLane;
        m_painter.setFont(fonts[1]);
        for (const auto& [pos, key] : m_seq.keys) {
            const double beat = pos.absoluteBeat(m_scene.beatsPerBar);
            // The keys are walked in order of position, so the first one past the last beat ends
            // the lane.
            if (beat >= m_scene.beatCount) break;
            const double x = x0 + ppb * beat + 1;
            keyLines.moveTo(x, yk + 1);
            keyLines.lineTo(x, yk + keyLane - 2);
            // Key names go through the same transposition as the note names, so both agree while
            // the sequence plays along.
            QString name = noteName(float(key.key), key, true);
            if (key.minor) name += QStringLiteral("m");
            m_painter.setPen(textColor);
            m_painter.drawText(QRectF(x + 3, yk, 200, M::kKeyLane), Qt::AlignLeft | Qt::AlignVCenter, name);
        }
    }

    /// The insertion point (a span while live notes are held), or the selection with the ghost of the next note.
    void gatherPlaceMarks() {
        // Without live notes both ends are the insertion point, and the marker falls back to its
        // least width of 2.
        double p = m_scene.insertion, u = m_scene.insertion;
        if (m_scene.liveRunning) {
            p = m_scene.liveFrom;
            u = m_scene.liveTo;
        }
        const bool fermataMode = m_scene.fermataMode;
        const double bandTop = fermataMode ? y0 : y0 + lane;
        const double bandHeight = fermataMode ? lane : hn;
        // Marker and selection exclude each other; `fill` reads this flag to choose between the
        // marker and the ghost.
        marker = m_scene.insertMode || m_scene.appendMode || m_scene.liveRunning;
        if (marker) {
            insertion.addRect(QRectF(x0 + ppb * p - 1, bandTop - 1, std::max((u - p) * ppb, 2.0),
                                     fermataMode ? lane + hn + 2 : hn + 2));
        } else if (m_scene.selStart >= 0.0) {
            const QRectF sel(x0 + ppb * m_scene.selStart + 1, bandTop, (m_scene.selEnd - m_scene.selStart) * ppb - 1,
                             bandHeight);
            selection.addRoundedRect(sel, 4, 4);
            // An empty selection gets no ghost. Otherwise the ghost is as long as the next note,
            // 48 points for one beat at 48 per beat, or as wide as the selection in fermata mode.
            if (m_scene.selEnd > m_scene.selStart) {
                const double w = fermataMode ? sel.width() : m_scene.noteTypeLength * ppb;
                ghost.addRoundedRect(QRectF(x0 + ppb * p - 1, bandTop - 1, w, bandHeight + 2), 4, 4);
            }
        }
    }

    void fill() {
        // The playing beat's column covers the fermata lane and the notes but stops above the key
        // lane.
        if (m_scene.currentBeat >= 0 && m_scene.beatCount > 0) {
            const double x = x0 + ppb * m_scene.currentBeat;
            m_painter.fillRect(QRectF(x, y0, std::max(ppb, 1.0), yb - y0), rgba(0.4, 0.6, 0.4, 0.25));
        }
        if (marker) {
            m_painter.setPen(QPen(rgba(0.85, 0.6, 1.0, 0.9), 2));
            m_painter.setBrush(Qt::NoBrush);
            m_painter.drawPath(insertion);
        } else {
            m_painter.fillPath(ghost, rgba(0.85, 0.6, 1.0, 0.2));
        }
        m_painter.setPen(QPen(rgba(0.7, 0.7, 0.7, 0.3), 1));
        m_painter.drawPath(keyLines);
        m_painter.fillPath(noteBoxes, rgba(0.6, 0.6, 0.6, 0.25));
        if (hasFermatas)
            m_painter.fillPath(fermataBoxes,
                               m_scene.fermataMode ? rgba(0.4, 0.8, 0.6, 0.4) : rgba(0.6, 0.75, 0.6, 0.15));
        // Pitch bars grow stronger while playing, as the labels dim. Outside fermata mode the
        // fermata bars take 0.45 of that, 0.27 instead of 0.6.
        const double a = m_scene.playing ? 0.6 : 0.2;
        m_painter.fillPath(noteBars, rgba(0.4, 0.7, 1.0, a));
        if (hasFermatas) m_painter.fillPath(fermataBars, rgba(0.4, 0.8, 0.6, m_scene.fermataMode ? a : 0.45 * a));
        // With no events, bar marks and selection are left out and the strip gets an outline,
        // moved in by half the pen's width so that it stays inside the edge.
        if (!m_seq.events.empty()) {
            m_painter.fillPath(barMarks, rgba(0.4, 1.0, 0.7, 0.4));
            m_painter.setPen(QPen(rgba(0.8, 0.7, 1.0, 0.7), 2));
            m_painter.setBrush(Qt::NoBrush);
            m_painter.drawPath(selection);
        } else {
            QPainterPath bg;
            bg.addRoundedRect(background.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            m_painter.setPen(QPen(rgba(0.7, 0.7, 0.7, 0.6), 1));
            m_painter.drawPath(bg);
        }
    }

    /// The current note type's picture at the insertion point, where the next note goes.
    void paintNoteType() {
        const auto& s = m_scene;
        // Needs a valid insertion point plus a mode or a selection that shows where the note would
        // go.
        if (s.fermataMode || s.insertion < 0.0 || !(s.insertMode || s.appendMode || s.selStart >= 0.0)) return;
        // The picture stands on the bottom edge of the note area. With hn 102, 0.7 of it is 71.4,
        // capped at 44, which makes the picture 26.4 wide.
        const double r = std::min(0.7 * hn, 44.0);
        paintRhythm(m_painter, QRectF(x0 + ppb * s.insertion + 2, yb + 1 - r, r * 0.6, r), rhythmOfNoteType(s.noteType),
                    rgba(0.85, 0.6, 1.0, 0.8));
    }

    QPainter& m_painter;
    const NoteViewScene& m_scene;
    const DroneSequence& m_seq;

    // Initialised before the constructor's body, which already computes with them.
    const double x0 = M::kInset, y0 = M::kInset;
    double w0 = 0, h0 = 0, wd = 0;
    bool hasFermatas = false;
    // Both lanes are 0 when the sequence has nothing for them, so the formulas need no special
    // case.
    double lane = 0, keyLane = 0, hn = 0, yb = 0, ppb = 0;
    double visibleLeft = 0, visibleRight = 0;
    QRectF background;
    bool marker = false;

    QPainterPath noteBoxes, fermataBoxes, noteBars, fermataBars, barMarks, keyLines, insertion, selection, ghost;
    const QColor textColor = rgba(0.8, 0.8, 0.7, 0.9);
    const QColor dimText = rgba(0.8, 0.8, 0.7, 0.25);
    const QColor inactiveFermata = rgba(0.8, 0.8, 0.7, 0.63);
    // Ordered from small to large; `paintNoteLabel` steps through the indices and relies on that.
    const QFont fonts[3] = {Theme::font(FontRole::Body, 8, QFont::Normal), Theme::font(FontRole::Body, 12, QFont::Bold),
                            Theme::font(FontRole::Body, 16, QFont::Bold)};
};

}  // namespace

void paintNoteView(QPainter& painter, const NoteViewScene& scene) { NoteViewPaint(painter, scene).paint(); }

}  // namespace ov::ui
