/*
 * Shows the twelve pitch classes as buttons laid out like one octave of a keyboard. A click only
 * emits noteSelected; the highlight moves when the owner calls setSelectedNote or setFromNote.
 * Button texts come from the owner's naming callback, which updateNoteNames calls for each pitch
 * class with the override that the sharp flag and the selection give.
 */
#include "ui/controls/KeyEditCell.h"

#include "ui/controls/QuilButton.h"

namespace ov::ui {

namespace {
constexpr bool kBlack[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
constexpr int kB = 11;
}  // namespace

KeyEditCell::KeyEditCell(std::function<QString(int, int)> noteName, QWidget* parent)
    : QWidget(parent), m_noteName(std::move(noteName)) {
    setMinimumHeight(2 * 44 + 8);
    for (int pc = 0; pc < 12; ++pc) {
        auto* b = new QuilButton(this);
        b->selectedBackgroundColor = QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.7f);
        b->cornerRadius = 6;
        connect(b, &QAbstractButton::clicked, this, [this, pc] { emit noteSelected(pc); });
        m_buttons.append(b);
    }
    updateNoteNames();
}

// Null for a pitch class outside 0 to 11, so callers must check the result.
QuilButton* KeyEditCell::button(int pc) const { return pc >= 0 && pc < 12 ? m_buttons[pc] : nullptr; }

void KeyEditCell::setFromNote(int note, bool sharp, bool minor) {
    m_selected = note;
    m_sharp = sharp;
    m_minor = minor;
    updateNoteNames();
}

void KeyEditCell::setSelectedNote(int note) {
    m_selected = note;
    for (int i = 0; i < 12; ++i)
        m_buttons[i]->setSelected(i == note);
}

void KeyEditCell::setSharp(bool sharp) {
    m_sharp = sharp;
    updateNoteNames();
}

void KeyEditCell::setMinor(bool minor) {
    m_minor = minor;
    updateNoteNames();
}

// Indexes kBlack unchecked, so pc must be 0 to 11. Pitch class 1 gives 2 with the sharp flag on
// and 1 with it off; pitch class 0 gives 0 either way.
int KeyEditCell::spellingOverride(int pc) const {
    if (kBlack[pc] || (pc == kB && pc == m_selected)) return m_sharp ? 2 : 1;
    return 0;
}

void KeyEditCell::updateNoteNames() {
    for (int i = 0; i < 12; ++i) {
        const QString name = m_noteName ? m_noteName(i, spellingOverride(i)) : QString();
        m_buttons[i]->setText(name);
        m_buttons[i]->setAccessibleName(name);
        m_buttons[i]->setSelected(i == m_selected);
    }
}

void KeyEditCell::resizeEvent(QResizeEvent*) {
    // A keyboard's two rows: the black keys above, between the white ones.
    const int gap = 4;
    // Seven white keys share the width less six gaps: at 304 px each is (304 - 24) / 7 = 40 wide,
    // and black key 1 starts at 0.5 * 44 = 22.
    const double w = (width() - 6 * gap) / 7.0;
    const int h = (height() - gap) / 2;
    const int whites[7] = {0, 2, 4, 5, 7, 9, 11};
    const double blackAt[12] = {0, 0.5, 0, 1.5, 0, 0, 3.5, 0, 4.5, 0, 5.5, 0};
    for (int i = 0; i < 7; ++i)
        m_buttons[whites[i]]->setGeometry(int(i * (w + gap)), h + gap, int(w), h);
    for (int pc = 0; pc < 12; ++pc)
        if (kBlack[pc]) m_buttons[pc]->setGeometry(int(blackAt[pc] * (w + gap)), 0, int(w), h);
}

}  // namespace ov::ui
