/*
 * Turns settings and measured values into the short translated strings of the status buttons and
 * labels. The functions keep no changing state: the results follow from the arguments and the
 * application's current translation, so a caller has to ask again after a setting or the language
 * changes. Where a StatusText comes back, its flag is worked out together with the text.
 */
#include "ui/common/StatusTexts.h"

#include "quilaudio/theory/QuilUtility.h"
#include "ui/controls/Formatters.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {
// The phrases are looked up under the one context "StatusTexts", so their translations must be
// filed under that name.
QString tr(const char* text) { return QCoreApplication::translate("StatusTexts", text); }
}  // namespace

QString familyName(InstrumentFamily family) {
    switch (family) {
        case InstrumentFamily::Wind:
            return tr("Wind");
        case InstrumentFamily::Strings:
            return tr("Strings");
        case InstrumentFamily::Voice:
            return tr("Voice");
    }
    // Reached only by a value outside the enumerators above. With no default case the compiler can
    // warn when an enumerator is added.
    return {};
}

QString skillShortName(SkillLevel skill) {
    switch (skill) {
        case SkillLevel::Medium:
            return tr("Med");
        case SkillLevel::Fine:
            return tr("Fine");
        case SkillLevel::UltraFine:
            return tr("Ultra");
        case SkillLevel::Wide:
            return tr("Wide");
    }
    return {};
}

QString skillLongName(SkillLevel skill) {
    switch (skill) {
        case SkillLevel::Medium:
            return tr("Medium");
        case SkillLevel::Fine:
            return tr("Fine");
        case SkillLevel::UltraFine:
            return tr("Ultra-Fine");
        case SkillLevel::Wide:
            return tr("Wide");
    }
    return {};
}

ModeTitle modeTitle(InstrumentFamily family, SkillLevel skill) {
    return {familyName(family) + QStringLiteral(" · ") + skillShortName(skill),
            familyName(family) + QStringLiteral(" - ") + skillLongName(skill)};
}

QString tempoTitle(double requestedTempo, double tempoScale) {
    // %.4g keeps four significant digits and drops trailing zeros: 120 at a scale of 1.5 reads
    // "180", and 133.337 at a scale of 1 reads "133.3".
    return QString::asprintf("%.4g ", requestedTempo * tempoScale) + tr("bpm");
}

// The text and the flag round separately: 440.4 reads "A = 440.4Hz" without a warning, while 441
// warns.
StatusText referenceText(double referenceHz) {
    // To the nearest whole hertz, a half to the even one: 440.5 is still the usual pitch.
    return {QString::asprintf("A = %4.1f", referenceHz) + tr("Hz"), std::lrint(referenceHz) != 440};
}

QString referenceKeyTitle(double referenceHz, const QString& key) {
    // Rounding to whole tenths first lets the form follow from the number that will be shown:
    // 439.96 becomes 4400 tenths and reads "440", 442.46 becomes 4425 and reads "442.5".
    const double tenths = std::round(referenceHz * 10.0);
    const QString hz = std::fmod(tenths, 10.0) == 0.0 ? QString::number(tenths / 10.0, 'f', 0)
                                                      : QString::number(tenths / 10.0, 'f', 1);
    return QStringLiteral("A = ") + hz + QStringLiteral(" · ") + key;
}

StatusText transposeText(int transpose, NotationType notation) {
    // In C++ the remainder keeps the sign, so 12 is added before the second one: -2 and -14 both
    // give pitch class 10.
    const int pc = ((transpose % 12) + 12) % 12;
    const bool indian = notation == NotationType::Carnatic || notation == NotationType::Hindustani;
    const QString name = indian ? QString::fromStdString(QuilAudio::QuilUtility::getShrutiName(pc))
                                : QString::fromStdString(QuilAudio::QuilUtility::getNoteNameOnlyCommon(pc, true));
    // The warning looks at transpose itself and not at the pitch class, so a whole octave, 12, has
    // the name of no transposition and still warns.
    return {(indian ? tr("Shruti") : tr("Transpose")) + QStringLiteral(": ") + name, transpose != 0};
}

QString keyText(float keyNote, int transpose, bool sharpNames) {
    // The transposition is taken off the key before the name is looked up: key 3 with a
    // transposition of 2 asks for note 1.
    const int note = int(keyNote - float(transpose));
    return QString::fromStdString(QuilAudio::QuilUtility::getNoteNameOnlyCommon(
        note, true, sharpNames ? QuilAudio::kOverrideSharp : QuilAudio::kOverrideFlat));
}

StatusText temperamentText(bool custom, const QString& temperamentName) {
    if (!custom) return {tr("Equal Temp"), false};
    return {temperamentName + u' ' + tr("Temp"), true};
}

QString temperamentAccessibleValue(bool custom, const QString& shortName) {
    return custom ? shortName + u' ' + tr("Temp") : tr("Equal Temp");
}

QString practiceTimeText(double seconds) {
    return QStringLiteral("◷ ") + DurationRatioNumberFormatter::durationToString(seconds, false, true);
}

QString streakText(int days) { return QStringLiteral("%1 %2").arg(days).arg(tr("d")); }

QString metronomePanelTip() {
    return QStringLiteral("👆\n") +
           tr("To access a full metronome control panel for easy changes, swipe down from the metronome button or "
              "near the top of any page. Swipe back up to dismiss it quickly.") +
           QStringLiteral("\n👇");
}

QString temperamentTip(bool tapSwitches, bool onWheel) {
    // The two flags each choose a whole sentence, independently of each other, so translators
    // never get half a sentence.
    const QString use =
        tapSwitches ? tr("This button toggles between Equal temperament and an alternative temperament. To choose "
                         "the alternative temperament and key press and hold the button.")
                    : tr("This button chooses the alternative temperament and key. To toggle between Equal "
                         "temperament and the alternative temperament press and hold the button.");
    const QString key = onWheel ? tr("Also, set the root key double-tapping the note on the pitch wheel.")
                                : tr("Or set the root key by double-tapping the note.");
    return QStringLiteral("🙂\n") + use + u' ' + key + QStringLiteral("\n✌️");
}

QString recordingText(bool video, bool internalSounds, double seconds) {
    const QString title = video            ? tr("Recording Video")
                          : internalSounds ? tr("Recording Internal Sounds")
                                           : tr("Recording From Mic");
    // Both values go in through one arg() call, so a percent sign in the translated title can't be
    // taken for a place marker.
    return QStringLiteral("%1 [%2]").arg(title, DurationRatioNumberFormatter::durationToString(seconds));
}

QString playingText(bool history, const QString& loadedFile) {
    // Only the last suffix is cut: "take.1.wav" shows as "take.1". The file is ignored while
    // history plays.
    return tr("Playing") + QStringLiteral(": ") + (history ? tr("History") : QFileInfo(loadedFile).completeBaseName());
}

const QStringList& shortIntervalChoices() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The order is relied on below: index 12 is the unison, and each step along the list is
    // one semitone up.
    static const QStringList names{"-8ve", "-M7", "-m7", "-M6", "-m6", "-P5", "-TT", "-P4", "-M3",
                                   "-m3",  "-M2", "-m2", "U",   "+m2", "+M2", "+m3", "+M3", "+P4",
                                   "+TT",  "+P5", "+m6", "+M6", "+m7", "+M7", "+8ve"};
    return names;
}

QString shortIntervalName(double semitones) {
    // Halves round away from zero: 0.5 becomes 1, index 13, "+m2", and -0.5 becomes -1, "-m2". The
    // clamp keeps the index within 0 to 24, so 14 semitones read "+8ve".
    const int n = std::clamp(int(std::lround(semitones)), -12, 12);
    return shortIntervalChoices().at(n + 12);
}

}  // namespace ov::ui
