/*
 * Shows or hides one label through its opacity alone, driven by the live display through follow()
 * and by the page through setAllowed(). Both work on m_groupShown and m_allowed, and the label
 * shows only while it is allowed and no group is shown.
 */
#include "ui/common/StatsHint.h"

#include "ui/kit/Animation.h"
#include "ui/kit/Theme.h"

#include <QCoreApplication>
#include <QLabel>

namespace ov::ui {

QString StatsHint::text() { return QCoreApplication::translate("StatsHint", "Click for stats"); }

StatsHint::StatsHint(QWidget* parent) : m_label(new QLabel(text(), parent)) {
    m_label->setFont(Theme::font(FontRole::Caption));
    Theme::setTextColor(m_label, colors::kCaption);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setOpacity(m_label, kOpacity);
}

void StatsHint::follow(bool steady, double groupSeconds) {
    if (!steady) return;  // between notes the bar keeps what it showed, and so does the hint
    if (groupSeconds > kShownAfter && !m_groupShown) {
        // Recorded even while the hint isn't allowed, so a later setAllowed(true) finds the right
        // state.
        m_groupShown = true;
        setOpacity(m_label, 0.0);
    } else if (groupSeconds <= kShownAfter && m_groupShown) {
        m_groupShown = false;
        if (m_allowed) setOpacity(m_label, kOpacity);
    }
}

void StatsHint::setAllowed(bool allowed) {
    m_allowed = allowed;
    setOpacity(m_label, allowed && !m_groupShown ? kOpacity : 0.0);
}

}  // namespace ov::ui
