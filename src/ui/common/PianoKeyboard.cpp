/*
 * Lays out, paints and plays a scrollable piano keyboard. Key rectangles are kept in content
 * coordinates, indexed from the lowest note, and the scroll offset is applied only when painting
 * or hit testing. Touches that begin in the strip along the top scroll, or pinch to change the key
 * width; those that begin below it play notes. Any change of range, key width or size goes through
 * rebuild(), which recomputes the rectangles before scrolling to the start note.
 */
#include "ui/common/PianoKeyboard.h"

#include <QPainter>
#include <QWheelEvent>

#include <cmath>

#include "quilaudio/theory/QuilUtility.h"
#include "ui/common/PlayTouches.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/Button.h"
#include "ui/kit/Theme.h"

namespace ov::ui {

namespace {
const QColor kWhiteKey = colors::grey(0.8);
const QColor kBlackKey = colors::rgb(0, 0, 0);
const QColor kPressedKey = colors::rgb(0.6, 0.6, 0.7);
const QColor kWhiteRoot = colors::rgb(0.4, 0, 0.5, 0.2);
const QColor kBlackRoot = colors::rgb(0.7, 0, 0.7, 0.5);
const QColor kStrip = colors::rgb(0.4, 0.4, 0.6, 0.3);
const QColor kInTune = colors::rgb(0, 0.9, 0);
const QColor kSharp = colors::rgb(181 / 255.0, 0.4, 196 / 255.0);
const QColor kFarSharp = colors::rgb(1, 0, 175 / 255.0);
const QColor kFlat = colors::rgb(1, 0.65, 0.1);
const QColor kFarFlat = colors::rgb(1, 0.1, 0.1);
constexpr double kKeyRadius = 4;
// Semitones above C, in the order in which the layout places the keys.
constexpr int kWhiteOffsets[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kBlackOffsets[5] = {1, 3, 6, 8, 10};
constexpr double kBlackWidth = 0.7, kBlackHeight = 0.6;
}  // namespace

// Counts seven white keys to the octave and rounds to whole keys: notes 24 to 59 are 3 octaves, so
// at a key width of 50 the content is 21 * 50 = 1050 wide.
double pianoContentWidth(int minNote, int maxNote, int keyWidth) {
    const double octaves = (maxNote - minNote + 1) / 12.0;
    return keyWidth * std::rint(std::trunc(octaves * keyWidth * 7) / keyWidth);
}

QList<QRectF> pianoKeyRects(int minNote, int maxNote, int keyWidth, double height) {
    const int last = maxNote - minNote;
    QList<QRectF> keys(std::max(0, last + 1));
    if (last < 0) return keys;
    const double octaves = (last + 1) / 12.0;
    const int w = keyWidth;
    const int f = int(kBlackWidth * w);
    // b1 is the gap around the two black keys between C and E, b2 the gap around the three between
    // F and B. With w = 50, f is 35, b1 is 26 and b2 is 23, so the black keys start at 26, 87,
    // 173, 231 and 289.
    const int b1 = (3 * w - 2 * f) / 3, b2 = (4 * w - 3 * f) / 4;
    const int blackX[5] = {b1, f + 2 * b1, 3 * w + b2, 3 * w + f + 2 * b2, 3 * w + 2 * f + 3 * b2};
    // Counts the white keys of the first octave that lie below the range, so that the first white
    // key in the range lands at 0. With minNote 21, c is -9 and five keys are skipped, which puts
    // A at (5 - 5) * w = 0.
    int skipped = 0;
    // The surplus covers octaves cut at either end: 88 notes give 7.33 + 1.5, rounded to 9 passes.
    // Passes beyond the last note place nothing, as the loops break there.
    const int octaveCount = int(std::lrint(octaves + 1.5));
    for (int i = 0; i < octaveCount; ++i) {
        const int c = 12 * i - (minNote % 12);
        for (int j = 0; j < 7; ++j) {
            const int v = c + kWhiteOffsets[j];
            if (v < 0) {
                ++skipped;
                continue;
            }
            if (v > last) break;
            keys[v] = QRectF((7 * i + j - skipped) * w, 0, w, height);
        }
        const int base = (7 * i - skipped) * w;
        for (int k = 0; k < 5; ++k) {
            const int v = c + kBlackOffsets[k];
            // Not counted as skipped, since positions are measured in white keys alone.
            if (v < 0) continue;
            if (v > last) break;
            keys[v] = QRectF(base + blackX[k], 0, f, kBlackHeight * height);
        }
    }
    return keys;
}

PianoKeyboard::PianoKeyboard(QWidget* parent) : QWidget(parent) {
    setAccessibleName(tr("Piano Keyboard"));
    setMinimumHeight(120);
    m_touches = new PlayTouches(this);
    m_touches->handler = [this](const QList<PlayTouches::Touch>& list) {
        for (const auto& t : list) {
            switch (t.phase) {
                case PlayTouches::Phase::Began:
                    // Where a touch begins decides its role until it ends: a strip finger never
                    // plays, and a finger on a key never scrolls, even if it slides into the
                    // strip.
                    if (t.pos.y() < yThreshold()) {
                        m_stripDrags[t.id] = t.pos.x();
                        m_stripPoints[t.id] = t.pos;
                        if (!m_pinch.active && m_stripPoints.size() == 2) beginPinch();
                    } else if (const int k = keyAt(t.pos); k >= 0) {
                        m_fingers[t.id] = k;
                        emit notePressed(k, t.id);
                    }
                    break;
                case PlayTouches::Phase::Moved:
                    if (m_stripDrags.contains(t.id)) {
                        m_stripPoints[t.id] = t.pos;
                        // Scrolls by the step since the last event, against the finger's direction
                        // so that the keys follow it. During a pinch only the stored position
                        // moves on, which avoids a jump afterwards.
                        if (!m_pinch.active) scrollTo(m_offset - (t.pos.x() - m_stripDrags[t.id]));
                        m_stripDrags[t.id] = t.pos.x();
                    } else if (m_fingers.contains(t.id)) {
                        const int k = keyAt(t.pos);
                        const int was = m_fingers[t.id];
                        // A finger that slides off the keys keeps its last key sounding; only
                        // reaching another key reports a move, with the old key and the new one.
                        if (k >= 0 && k != was) {
                            m_fingers[t.id] = k;
                            emit noteMoved(was, k, t.id);
                        }
                    }
                    break;
                case PlayTouches::Phase::Ended:
                case PlayTouches::Phase::Cancelled:
                    m_stripDrags.remove(t.id);
                    m_stripPoints.remove(t.id);
                    // Touches that began on neither a key nor the strip have no entry and release
                    // nothing.
                    if (m_fingers.contains(t.id)) emit noteReleased(m_fingers.take(t.id), t.id);
                    break;
            }
        }
        // A pinch follows both fingers' moves together, and ends with either of them, letting go of every key
        // held meanwhile.
        if (m_pinch.active && m_stripPoints.size() == 2) pinchMoved();
        // The flag is cleared before the touches are cancelled, so this branch is not taken again
        // should the handler run for them. The range is announced once here, and not at each step
        // of the pinch.
        if (m_pinch.active && m_stripPoints.size() < 2) {
            m_pinch.active = false;
            if (m_mode != m_pinch.initialMode) announceRange();
            stopAllTouches();
        }
        update();
    };
    m_down = new Button(Icon::Remove, tr("Octave down"), this);
    m_up = new Button(Icon::Add, tr("Octave up"), this);
    m_down->onClick([this] {
        const int n = std::max(m_min, m_noteStart - 12);
        if (n == m_noteStart) return;
        setNoteStart(n);
        announceRange();
    });
    m_up->onClick([this] {
        // 12/7 semitones a white key: the semitones in view.
        const int inView = int(width() * 1.7142857 / keyWidth());
        // Stops where the last notes still fill the view, but never below the lowest note. With a
        // width of 700 and keys of 50, inView is 23; if m_max is 108, a press at note 80 goes to
        // 85 instead of 92.
        const int n = std::max(m_min, std::min(m_max - inView, m_noteStart + 12));
        if (n == m_noteStart) return;
        setNoteStart(n);
        announceRange();
    });
    rebuild();
}

// The size class comes from the whole window's width, not this widget's, and is read anew at each
// call, while m_keys holds the widths of the last rebuild.
int PianoKeyboard::keyWidth() const {
    const QWidget* w = window();
    const bool compact = w && w->width() < kCompactBelow;
    const int mode = m_mode < 0 ? 0 : (m_mode > 3 ? 3 : m_mode);
    return compact ? kCompactWidths[mode] : kRegularWidths[mode];
}

// A quarter of the height within 16 to 40: a height of 120 gives 30, and one of 200 gives 40.
int PianoKeyboard::yThreshold() const { return int(std::clamp(0.25 * height(), 16.0, 40.0)); }

void PianoKeyboard::setRange(int minNote, int maxNote) {
    m_min = minNote;
    // An inverted range shrinks to the single key minNote.
    m_max = std::max(minNote, maxNote);
    rebuild();
}

// Emits no signal; the pinch and the wheel emit keyWidthModeChanged themselves after calling this.
void PianoKeyboard::setKeyWidthMode(int mode) {
    m_mode = std::clamp(mode, 0, 3);
    rebuild();
}

void PianoKeyboard::rebuild() {
    m_keys = pianoKeyRects(m_min, m_max, keyWidth(), height());
    // Has to follow the new layout, since it reads the key's position from it. Dragging and the
    // wheel move only m_offset, so a rebuild returns to the last start note.
    setNoteStart(m_noteStart);
    update();
}

void PianoKeyboard::setNoteStart(int note) {
    m_noteStart = note;
    const int i = note - m_min;
    // A start note outside the range is remembered but leaves the scroll position alone.
    if (i >= 0 && i < m_keys.size()) scrollTo(m_keys[i].x());
}

void PianoKeyboard::scrollTo(double offset) {
    // The outer limit keeps the offset at 0 when the content is narrower than the widget.
    const double maxOffset = std::max(0.0, pianoContentWidth(m_min, m_max, keyWidth()) - width());
    m_offset = std::clamp(offset, 0.0, maxOffset);
    update();
}

QRectF PianoKeyboard::keyRect(int index) const {
    if (index < 0 || index >= m_keys.size()) return {};
    return m_keys[index].translated(-m_offset, 0);
}

int PianoKeyboard::keyAt(QPointF pos) const {
    // Undoes the shift of keyRect(), from widget to content coordinates. The result is an index
    // from m_min, or -1 where there is no key.
    const QPointF p = pos + QPointF(m_offset, 0);
    for (int pass = 0; pass < 2; ++pass)  // black keys lie on top
        for (int i = 0; i < m_keys.size(); ++i)
            if (isBlackPitchClass((i + m_min) % 12) == (pass == 0) && m_keys[i].contains(p)) return i;
    return -1;
}

void PianoKeyboard::setSelected(bool on, int index) {
    // The index counts from m_min and is not a MIDI note.
    if (index < 0 || index >= m_keys.size() || m_selected.value(index, false) == on) return;
    m_selected[index] = on;
    update();
}

void PianoKeyboard::setAllSelected(bool on) {
    for (int i = 0; i < m_keys.size(); ++i)
        m_selected[i] = on;
    update();
}

void PianoKeyboard::setRootNote(int pc) {
    // The second modulo brings negative values into 0 to 11: -1 becomes 11.
    m_root = ((pc % 12) + 12) % 12;
    update();
}

void PianoKeyboard::setShowRootNote(bool on) {
    m_showRoot = on;
    update();
}

void PianoKeyboard::setTuneNote(int note) {
    m_tuneNote = note;
    update();
}

void PianoKeyboard::setShowTuneNote(bool on) {
    m_showTune = on;
    update();
}

void PianoKeyboard::setTuneNoteOffset(float cents, float inTuneLimit, float farLimit, bool playing) {
    const float a = std::fabs(cents);
    // The size of the state tells how far off the note is and its sign the direction: with limits
    // 5 and 20, -7 cents gives -1 and 25 cents gives 2.
    int state = a <= inTuneLimit ? 0 : (a > farLimit ? 2 : 1);
    if (cents < 0) state = -state;
    // The opacity depends on the kind of key, so the tune note has to be set before its offset.
    const bool black = m_tuneNote >= 0 && isBlackPitchClass(m_tuneNote % 12);
    m_tuneAlpha = (black ? 0.85 : 0.65) * (playing ? 0.6 : 1.0);
    if (state == m_tuneState) return;
    m_tuneState = state;
    update();
}

void PianoKeyboard::setTransposition(int semitones) {
    if (semitones == m_transposition) return;
    m_transposition = semitones;
    update();
}

QString PianoKeyboard::rangeText() const {
    const int first = m_noteStart + m_transposition;
    // Estimates the last visible note at 1.7 semitones a white key: width 700, keys of 50 and
    // start note 48 give 23.8 + 48 - 1, cut to 70. Transposition shifts only the names read out,
    // not the keys drawn.
    const int last = m_transposition + int(float(width()) / float(keyWidth()) * 1.7f + float(m_noteStart) - 1.0f);
    return tr("Note Range is %1 to %2")
        .arg(QString::fromStdString(QuilAudio::QuilUtility::getNoteName(first)),
             QString::fromStdString(QuilAudio::QuilUtility::getNoteName(last)));
}

void PianoKeyboard::announceRange() { announce(this, rangeText()); }

void PianoKeyboard::stopAllTouches() { m_touches->cancelAll(); }

void PianoKeyboard::resizeEvent(QResizeEvent*) {
    const int side = std::max(40, yThreshold());
    m_down->setGeometry(0, 0, std::max(44, side), std::max(44, side));
    m_up->setGeometry(width() - std::max(44, side), 0, std::max(44, side), std::max(44, side));
    // Both the key height and the key width can change with the size, so the layout is computed
    // again.
    rebuild();
}

double PianoKeyboard::stripSpread() const {
    if (m_stripPoints.size() < 2) return 0;
    const QPointF a = m_stripPoints.first(), b = std::next(m_stripPoints.begin()).value();
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

void PianoKeyboard::beginPinch() {
    // Needs two points in the strip; the handler calls this only when there are exactly two.
    const QPointF a = m_stripPoints.first(), b = std::next(m_stripPoints.begin()).value();
    const QPointF centre = (a + b) / 2;
    m_pinch.active = true;
    // At least 1, because pinchMoved() divides by it.
    m_pinch.startSpread = std::max(1.0, stripSpread());
    m_pinch.initialMode = m_mode;
    m_pinch.position = centre;
    const int k = keyAt(centre);
    // Between or beyond the keys, the start note stands in for the key under the fingers.
    m_pinch.noteIndex = k >= 0 ? k : m_noteStart - m_min;
}

void PianoKeyboard::pinchMoved() {
    // The mode is derived from the state at the start of the pinch, so moving the fingers back
    // undoes it. From mode 1, spreading 100 to 150 gives 0.5 * 2 + 1 = 2.
    const double scale = stripSpread() / m_pinch.startSpread;
    // Spreading by half the initial distance again steps one mode up from the first; the steps grow with it.
    const int mode =
        std::clamp(int(std::nearbyint((scale - 1.0) * (m_pinch.initialMode + 1) + m_pinch.initialMode)), 0, 3);
    if (mode == m_mode) return;
    // Comes first because the start note below is computed with the new key width. With the centre
    // at 300 and keys of 50, six white keys are about 10.2 semitones, so note 60 under the fingers
    // gives a start of 49.
    setKeyWidthMode(mode);
    // The key under the fingers stays near them.
    setNoteStart(int(m_pinch.noteIndex + m_min - 1.7 * m_pinch.position.x() / keyWidth()));
    emit keyWidthModeChanged(mode);
}

void PianoKeyboard::wheelEvent(QWheelEvent* e) {
    const QPoint d = e->angleDelta();
    if (e->modifiers() & Qt::ControlModifier) {
        const int mode = std::clamp(m_mode + (d.y() > 0 ? 1 : -1), 0, 3);
        if (mode != m_mode) {
            setKeyWidthMode(mode);
            emit keyWidthModeChanged(mode);
        }
    } else {
        // A sideways movement takes precedence over a vertical one; positive deltas scroll towards
        // the lower notes.
        scrollTo(m_offset - (d.x() != 0 ? d.x() : d.y()));
    }
    e->accept();
}

void PianoKeyboard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int strip = yThreshold();
    const QFont whiteFont = Theme::font(FontRole::Body, 16, QFont::DemiBold);
    const QFont blackFont = Theme::font(FontRole::Body, 13, QFont::DemiBold);
    // White keys are painted first so that the black ones lie over them, the reverse of the search
    // order in keyAt().
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < m_keys.size(); ++i) {
            const int note = i + m_min;
            const bool black = isBlackPitchClass(note % 12);
            if (black != (pass == 1)) continue;
            // The drawn key starts below the strip, although its stored rectangle reaches up to 0.
            const QRectF r = keyRect(i).adjusted(0.5, strip, -0.5, 0);
            if (r.right() < 0 || r.left() > width()) continue;
            const bool on = m_selected.value(i, false);
            p.setPen(black ? QPen(colors::grey(0.1), 2) : QPen(Qt::black, 1));
            p.setBrush(on ? kPressedKey : (black ? kBlackKey : kWhiteKey));
            p.drawRoundedRect(r, kKeyRadius, kKeyRadius);
            if (m_showRoot && note % 12 == m_root) {
                p.setPen(Qt::NoPen);
                p.setBrush(black ? kBlackRoot : kWhiteRoot);
                p.drawRoundedRect(r, kKeyRadius, kKeyRadius);
            }
            if (m_showTune && note == m_tuneNote && m_tuneState != kNoTuneState) {
                // The mark covers the whole key when in tune. Otherwise it shrinks towards the
                // side of the error: the right 70 or 40 percent when sharp, the left 70 or 40
                // percent when flat.
                QRectF m = r;
                QColor c = kInTune;
                switch (m_tuneState) {
                    case 1:
                        m.setLeft(r.left() + 0.3 * r.width());
                        c = kSharp;
                        break;
                    case 2:
                        m.setLeft(r.left() + 0.6 * r.width());
                        c = kFarSharp;
                        break;
                    case -1:
                        m.setWidth(0.7 * r.width());
                        c = kFlat;
                        break;
                    case -2:
                        m.setWidth(0.4 * r.width());
                        c = kFarFlat;
                        break;
                    default:
                        break;
                }
                c.setAlphaF(float(m_tuneAlpha));
                p.setPen(Qt::NoPen);
                p.setBrush(c);
                p.drawRoundedRect(m, kKeyRadius, kKeyRadius);
            }
            // Only the C keys carry the octave number, which keeps the other labels short.
            const QString name = note % 12 == 0
                                     ? QString::fromStdString(QuilAudio::QuilUtility::getNoteName(note))
                                     : QString::fromStdString(QuilAudio::QuilUtility::getNoteNameOnly(note, true));
            p.setFont(black ? blackFont : whiteFont);
            p.setPen(black ? colors::grey(1, 0.65) : colors::grey(0, 0.5));
            p.drawText(QRectF(r.left() + 2, r.bottom() - 26, r.width() - 4, 22), Qt::AlignCenter, name);
        }
    }
    p.fillRect(QRectF(0, 0, width(), strip), kStrip);
    if (m_transposition != 0) {
        p.setPen(colors::rgb(1, 0.75, 0.5, 0.6));
        p.setFont(Theme::font(FontRole::Caption));
        // The margins of 56 keep the text clear of the octave buttons at both ends.
        p.drawText(QRectF(56, 0, width() - 112, strip), Qt::AlignCenter, tr("Transposed"));
    }
}

}  // namespace ov::ui
