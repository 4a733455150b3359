#include "ui/metronome/setlists/MapEntryBar.h"

#include "ui/kit/Button.h"
#include "ui/kit/Gestures.h"

#include <QHBoxLayout>
#include <QLabel>

namespace ov::ui {

MapEntryBar::MapEntryBar(const Texts& tooltips, Actions actions, QWidget* parent)
    : QWidget(parent),
      m_actions(std::move(actions)),
      m_previous(new Button(Icon::Back, tooltips.previous, this)),
      m_next(new Button(Icon::Forward, tooltips.next, this)),
      m_add(new Button(Icon::Add, tooltips.add, this)),
      m_remove(new Button(Icon::Delete, tooltips.remove, this)),
      m_label(new QLabel(this)) {
    m_label->setAlignment(Qt::AlignCenter);
    // On a narrow row the entry and its bars take two lines rather than being cut.
    m_label->setWordWrap(true);
    m_label->setMinimumWidth(0);
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_previous);
    row->addWidget(m_label, 1);
    row->addWidget(m_next);
    row->addWidget(m_add);
    row->addWidget(m_remove);
    auto call = [](const std::function<void()>& f) {
        return [f] {
            if (f) f();
        };
    };
    m_previous->onClick(call(m_actions.previous));
    m_next->onClick(call(m_actions.next));
    m_add->onClick(call(m_actions.add));
    m_remove->onClick(call(m_actions.remove));
    if (m_actions.clear) {
        // The hold acts once, as it begins; the click that a released hold would make is the gesture's.
        auto* hold = new LongPressGesture(m_remove);
        hold->handler = [this](Gesture& g) {
            if (g.state() == Gesture::State::Began) m_actions.clear();
        };
    }
}

void MapEntryBar::show(int index, int count, const QString& text) {
    m_label->setText(text);
    m_label->setAccessibleName(text);
    m_previous->setEnabled(index > 0);
    m_next->setEnabled(index + 1 < count);
    m_remove->setEnabled(count >= 2);
}

}  // namespace ov::ui
