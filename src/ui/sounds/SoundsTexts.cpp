#include "ui/sounds/SoundsTexts.h"

#include <QCoreApplication>

#include <cmath>

#include "quilaudio/theory/QuilUtility.h"

namespace ov::ui::sounds {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("SoundsPage", text); }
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

QString referenceText(double hz) { return tr("A = %1%2").arg(QString::number(hz, 'f', 1), tr("Hz")); }

bool isStandardReference(double hz) { return std::lrint(hz) == 440; }

QString keyName(float keyNote, int transposition, bool flats) {
    const int pc = folded(int(keyNote - float(transposition)));
    // The spelling only decides the black keys; white keys keep their plain names.
    const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
    const int spelling = !black  ? QuilAudio::kOverrideNone
                         : flats ? QuilAudio::kOverrideFlat
                                 : QuilAudio::kOverrideSharp;
    return QString::fromStdString(QuilAudio::QuilUtility::getNoteNameOnlyCommon(pc, true, spelling));
}

}  // namespace ov::ui::sounds
