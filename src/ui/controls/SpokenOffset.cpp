/*
 * Turns note and offset changes into sparse announcements. A note change only marks the name as
 * due; the next offset that differs from its predecessor speaks it, and that announcement also
 * restarts the quiet period for later offsets.
 */
#include "ui/controls/SpokenOffset.h"

#include "ui/kit/Accessibility.h"

#include <QAccessible>
#include <QWidget>

#include <cmath>

namespace ov::ui {

namespace {
constexpr double kQuietSeconds = 2.0;

// Rounds to whole cents: 2.6 gives "+3", and -0.4 rounds to 0 and gives "+0".
QString signedCents(float cents) {
    const int c = static_cast<int>(std::lround(cents));
    return (c >= 0 ? QStringLiteral("+") : QString()) + QString::number(c);
}
}  // namespace

QString spokenNoteName(const QString& name) {
    QString s = name.toLower();
    if (s.startsWith(QLatin1Char('a'))) s.replace(0, 1, QStringLiteral("a."));
    return s;
}

SpokenOffset::SpokenOffset(QWidget* display, std::function<QString(int)> noteName)
    : m_display(display), m_noteName(std::move(noteName)) {}

bool SpokenOffset::listening() const {
    return m_force || (QAccessible::isActive() && m_display && m_display->hasFocus());
}

void SpokenOffset::noteChanged(int note) {
    // The note is stored even while nobody listens, but its name is then not spoken later.
    if (note != m_lastNote && listening()) m_needNoteTalk = true;
    m_lastNote = note;
}

void SpokenOffset::offsetChanged(float previousCents, float cents, double now) {
    if (!listening() || cents == previousCents) return;
    if (m_needNoteTalk) {
        announce(m_display, spokenNoteName(m_noteName(m_lastNote)) + QStringLiteral(", ") + signedCents(cents));
        m_needNoteTalk = false;
        m_lastTalk = now;
    } else if (now > m_lastTalk + kQuietSeconds) {
        announce(m_display, signedCents(cents));
        m_lastTalk = now;
    }
}

}  // namespace ov::ui
