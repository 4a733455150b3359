/*
 * Turns a transposition or a key into display text. Both functions fold a semitone number into a
 * pitch class from 0 to 11 and let QuilUtility name it.
 */
#include "ui/sounds/SoundsTexts.h"

#include <cmath>

#include "quilaudio/theory/QuilUtility.h"

namespace ov::ui::sounds {

namespace {
// In C++ the remainder takes the sign of n, so 12 is added before the second one: -2 gives -2,
// then 10, where a single % would stay negative.
int folded(int n) { return ((n % 12) + 12) % 12; }
}  // namespace

QString transpositionTitle(int semitones, int notation) {
    const int x = folded(semitones + 12);
    if (notation == QuilAudio::kNotationCarnatic || notation == QuilAudio::kNotationHindustani)
        return QString::fromStdString(QuilAudio::QuilUtility::getShrutiName(x));
    const QString name = QString::fromStdString(QuilAudio::QuilUtility::getNoteNameOnlyCommon(x, true));
    const QString number = (semitones >= 0 ? QStringLiteral("+") : QString()) + QString::number(semitones);
    return name.size() == 1 ? QStringLiteral("%1 (%2)").arg(name, number) : QStringLiteral("%1(%2)").arg(name, number);
}

QString keyName(float keyNote, int transposition, bool flats) {
    // The fraction is cut off before folding: 60 with a transposition of -2 gives 62, pitch class
    // 2.
    const int pc = folded(int(keyNote - float(transposition)));
    // The spelling only decides the black keys; white keys keep their plain names.
    const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
    const int spelling = !black  ? QuilAudio::kOverrideNone
                         : flats ? QuilAudio::kOverrideFlat
                                 : QuilAudio::kOverrideSharp;
    return QString::fromStdString(QuilAudio::QuilUtility::getNoteNameOnlyCommon(pc, true, spelling));
}

}  // namespace ov::ui::sounds
