/*
 * Shows the instrument family and, for that family, the in-tune range and damping, as segmented
 * controls over the configuration. The bindings turn a stored code into a segment index and back,
 * and the range and damping bindings look up the current family each time they run, so the same
 * two rows serve all three families. After a change, the footers are worked out again from the
 * configuration by the explanation functions. The section pointers are set in build(), so
 * updateFooters() must not run before it.
 */
#include "ui/tuner/ModeRangeScreen.h"

#include "model/OVConfig.h"
#include "ui/kit/Form.h"
#include "ui/kit/SegmentedControl.h"

#include <QBoxLayout>

#include <cmath>

namespace ov::ui {

namespace {
int idx(auto code) { return static_cast<int>(code); }

// Indexed by segment, from widest to finest, and the inverse of segmentForRange(). Both have to
// change together if a range is added or moved.
constexpr SkillLevel kRangeBySegment[] = {SkillLevel::Wide, SkillLevel::Medium, SkillLevel::Fine,
                                          SkillLevel::UltraFine};

int roundedCents(float cents) { return static_cast<int>(std::nearbyint(cents)); }

/// The control of a row without a label gets the group's name and the row's whole width.
void nameControl(FormSection& section, const QString& name) {
    // Looks in the last row added, so a call has to follow directly after its segments() and
    // before another row joins the section.
    auto* seg = section.lastRow()->findChild<SegmentedControl*>();
    if (!seg) return;
    seg->setAccessibleName(name);
    seg->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The row's empty label column gives its share of the width to the control.
    if (auto* outer = qobject_cast<QBoxLayout*>(section.lastRow()->layout()))
        for (int i = 0; i < outer->count(); ++i)
            if (auto* line = qobject_cast<QBoxLayout*>(outer->itemAt(i)->layout()); line && line->indexOf(seg) >= 0) {
                // With no horizontal flag in the alignment, the control fills the width of its
                // cell and is centred only vertically.
                line->setAlignment(seg, Qt::AlignVCenter);
                // Stretch 1 for the control and 0 for its neighbours gives it the spare width,
                // which the empty label would otherwise share.
                for (int k = 0; k < line->count(); ++k)
                    line->setStretch(k, line->itemAt(k)->widget() == seg ? 1 : 0);
            }
}
}  // namespace

// Codes 0, 1 and 2 move up one place and a code from 3 on goes to the first segment: medium (0)
// gives 1, ultra-fine (2) gives 3, wide (3) gives 0.
int segmentForRange(SkillLevel range) {
    const int r = idx(range);
    return r < 3 ? r + 1 : 0;
}

// An index outside 0..3 falls back to medium, so the table is never read out of bounds.
SkillLevel rangeForSegment(int segment) {
    return segment >= 0 && segment < 4 ? kRangeBySegment[segment] : SkillLevel::Medium;
}

// The bindings and the footers all go through this function, so they agree on the family even when
// the stored mode is neither wind nor strings.
InstrumentFamily currentFamily(const OVConfig& config) {
    const InstrumentFamily f = config.damp_mode;
    return f == InstrumentFamily::Wind || f == InstrumentFamily::Strings ? f : InstrumentFamily::Voice;
}

// Each family has its own damping setting, so writing one leaves the other two as they were. The
// default case takes voice, in line with currentFamily().
void setDamping(OVConfig& config, InstrumentFamily family, Damping damping) {
    switch (family) {
        case InstrumentFamily::Wind:
            config.wind_damp_mode.set(damping);
            break;
        case InstrumentFamily::Strings:
            config.string_damp_mode.set(damping);
            break;
        default:
            config.voice_damp_mode.set(damping);
            break;
    }
}

QString modeExplanation(InstrumentFamily family) {
    switch (family) {
        case InstrumentFamily::Wind:
            return QObject::tr("Best for brass and woodwind instruments.");
        case InstrumentFamily::Strings:
            return QObject::tr("Best for fretted and non-fretted stringed instruments.");
        default:
            return QObject::tr("Best for vocal use.");
    }
}

// The stored code indexes the texts and the cents tables directly, without passing through the
// segment order. For wind and strings the number comes from the configuration's tables, so the
// text follows them; voice has no number.
QString rangeExplanation(InstrumentFamily family, SkillLevel range) {
    const int r = idx(range);
    if (family == InstrumentFamily::Wind) {
        // In the order of the stored codes, so the text for the wide range (code 3) stands last
        // although its segment is the first.
        static const char* const kWind[] = {
            QT_TR_NOOP("cents - For intermediate students or for players refining extreme register skills."),
            QT_TR_NOOP("cents - For advanced control of tone and vibrato."),
            QT_TR_NOOP("cents - For professional control of tone and vibrato."),
            QT_TR_NOOP("cents - For beginning level students or for players developing extreme register skills."),
        };
        const int cents = roundedCents(OVConfig::smile_cents[idx(InstrumentFamily::Wind)][size_t(r)]);
        return QStringLiteral("±%1 %2").arg(cents).arg(QObject::tr(kWind[r]));
    }
    if (family == InstrumentFamily::Strings) {
        const int cents = roundedCents(OVConfig::intune_cents[idx(InstrumentFamily::Strings)][size_t(r)]);
        return QStringLiteral("±%1 %2").arg(cents).arg(QObject::tr("cents"));
    }
    static const char* const kVoice[] = {
        QT_TR_NOOP("Moderate level tuning parameters and more control of tone."),
        QT_TR_NOOP("Advanced level tuning parameters, narrow or no vibrato, and strong control of tone."),
        QT_TR_NOOP("Professional level tuning parameters, narrow or no vibrato, masterful control of tone."),
        QT_TR_NOOP("To identify the correct note is being sung without regard to fine-tuning and/or tone quality."),
    };
    return QObject::tr(kVoice[r]);
}

QString dampingExplanation(InstrumentFamily family, Damping damping) {
    // Rows are wind, strings and voice; columns are the damping codes 0 slow, 1 normal and 2 fast,
    // the same order as the segments.
    static const char* const kText[3][3] = {
        {QT_TR_NOOP("Averages pitch over a longer time span."),
         QT_TR_NOOP("The default setting and can be used for most purposes."),
         QT_TR_NOOP("Responds to pitch more quickly and can be used when playing short notes.")},
        {QT_TR_NOOP("Averages pitch over a longer time span and can be used for bowed string instruments."),
         QT_TR_NOOP("The default setting and can be used for guitar, bass and other plucked stringed instruments."),
         QT_TR_NOOP("Responds to pitch more quickly and can be used when playing short notes.")},
        {QT_TR_NOOP("Recommended when using faster and/or wider vibrato."),
         QT_TR_NOOP("This setting smooths response for most vocal purposes."),
         QT_TR_NOOP("Responds to pitch more quickly can be used for short notes and/or a pure, steady tone with "
                    "little to no vibrato.")},
    };
    // The row is chosen by comparison and not by casting the code, so an unknown family reads the
    // voice row instead of running past the table.
    const int f = family == InstrumentFamily::Wind ? 0 : family == InstrumentFamily::Strings ? 1 : 2;
    return QObject::tr(kText[f][idx(damping)]);
}

ModeRangeScreen::ModeRangeScreen(OVConfig& config, QWidget* parent) : FormScreen(parent), m_config(config) {
    setTitle(tr("Mode And Range"));
    setContentSizeOnLoad(QSize(400, 470));
}

// The lambdas capture the configuration that c refers to, not the local name, so they stay valid
// after build() returns. They need the configuration to outlive the form.
void ModeRangeScreen::build(Form& form) {
    OVConfig& c = m_config;
    // The segment index is the family's code, so the labels must keep the order of
    // InstrumentFamily.
    m_modeSection =
        &form.section(tr("Mode"))
             .segments(
                 {}, {tr("Wind"), tr("Strings"), tr("Voice")},
                 Binding<int>([&c] { return idx(c.damp_mode.get()); },
                              [&c](int i) { c.damp_mode.set(static_cast<InstrumentFamily>(std::clamp(i, 0, 2))); }));
    nameControl(*m_modeSection, tr("Mode"));
    // Reads and writes go to the family current at that moment: with strings chosen, the third
    // segment stores the fine range for strings and leaves wind and voice alone.
    m_rangeSection = &form.section(tr("In-Tune Range"))
                          .segments({}, {tr("Wide"), tr("Medium"), tr("Fine"), tr("Ultra-Fine")},
                                    Binding<int>([&c] { return segmentForRange(c.skillFor(currentFamily(c))); },
                                                 [&c](int i) { c.setSkillFor(currentFamily(c), rangeForSegment(i)); }));
    nameControl(*m_rangeSection, tr("In-Tune Range"));
    m_dampSection =
        &form.section(tr("Damping"))
             .segments({}, {tr("Slow"), tr("Normal"), tr("Fast")},
                       Binding<int>([&c] { return idx(c.dampingFor(currentFamily(c))); },
                                    [&c](int i) {
                                        // Clamping keeps the cast within the three damping codes,
                                        // which dampingExplanation() uses as a column index.
                                        setDamping(c, currentFamily(c), static_cast<Damping>(std::clamp(i, 0, 2)));
                                    }));
    nameControl(*m_dampSection, tr("Damping"));
    // Changing the family alters what all the footers should say, so one handler for the whole
    // form refreshes them together.
    form.onChange([this] { apply(); });
    updateFooters();
}

// The settings may have changed while the screen was out of sight, so the footers are worked out
// again at each appearance.
void ModeRangeScreen::viewWillAppear() {
    FormScreen::viewWillAppear();
    updateFooters();
}

// The family is read once, so the three texts describe the same one.
void ModeRangeScreen::updateFooters() {
    const InstrumentFamily f = currentFamily(m_config);
    m_modeSection->footer(modeExplanation(f));
    m_rangeSection->footer(rangeExplanation(f, m_config.skillFor(f)));
    m_dampSection->footer(dampingExplanation(f, m_config.dampingFor(f)));
}

void ModeRangeScreen::apply() { updateFooters(); }

}  // namespace ov::ui
