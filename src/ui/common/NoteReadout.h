#pragma once

#include "ui/common/NoteReading.h"
#include "ui/kit/TextPicture.h"

#include <QWidget>

namespace ov::ui {

/// The note read-out of the tuner, sounds and analysis pages: the note name with its accidental and octave, the
/// offset in cents, the frequency, the offset from equal temperament when another temperament is in use, and
/// the interval from the previous note. It paints itself with fixed places for every text, so changing numbers
/// never shift their neighbours, and repaints only when what it shows changes. Colours change on the in-tune
/// transitions; without a sounding note it dims and keeps the last note. The cents show tenths as the reading
/// says. Main thread only.
class NoteReadout : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool showName = true;
        bool showCents = true;
        bool showInterval = true;
        bool showFrequency = true;
    };

    explicit NoteReadout(QWidget* parent = nullptr);

    void setOptions(const Options& options);
    const Options& options() const { return m_options; }
    /// The compact size class uses the smaller note name.
    void setCompact(bool compact);

    /// Shows one reading (the poll step calls this 20 times a second).
    void setReading(const NoteReading& reading);
    /// Shows the interval line; it changes only when the interval moved by more than a thousandth of a
    /// semitone, and never while the latest note has no start.
    void setInterval(const IntervalReading& interval);
    /// Forgets the interval shown (a reset of the detector).
    void clearInterval();

    // What is shown, as text (tests and the accessible description).
    QString noteText() const { return m_name; }
    QString accidentalText() const { return m_accidental; }
    QString octaveText() const { return m_octave; }
    QString centsShown() const { return m_cents; }
    QString frequencyShown() const { return m_hz; }
    QString equalCentsShown() const { return m_equalCents; }
    QString intervalShown() const { return m_intervalText; }
    QString intervalCentsShown() const { return m_intervalCents; }
    bool showsInTune() const { return m_inTune; }
    bool intervalInTune() const { return m_intervalInTune; }
    bool isDimmed() const { return m_dimmed; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    /// The colours of the read-out.
    static const QColor& inTuneColor();
    static const QColor& normalColor();
    static constexpr double kDimmedOpacity = 0.4;
    static constexpr double kIntervalThreshold = 0.001;  ///< semitones

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutTexts();
    void updateAccessibleText();
    double heroSize() const;

    Options m_options;
    bool m_compact = false;
    QString m_name = QStringLiteral("–"), m_accidental, m_octave, m_cents, m_hz, m_equalCents;
    QString m_intervalText, m_intervalCents;
    bool m_intervalUp = true;
    bool m_intervalUnison = false;
    bool m_hasInterval = false;
    double m_lastInterval = 0;
    bool m_inTune = false, m_intervalInTune = false, m_dimmed = true;
    // Places, computed on resize.
    QRectF m_nameRect, m_accidentalRect, m_octaveRect, m_centsRect, m_hzRect, m_equalRect, m_intervalRect;
    /// The name's large glyphs, kept as pictures while the note holds (the figures below change each reading).
    TextPicture m_namePicture, m_accidentalPicture, m_octavePicture;
    double m_nameSize = 96, m_smallSize = 24, m_lineSize = 17;
};

}  // namespace ov::ui
