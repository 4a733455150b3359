/*
 * Builds two form rows tied directly to the configuration, so that several screens can show them
 * alike. An entered reference passes through acceptedReference before it is stored, and the field
 * is then set again from the stored value. The lambdas hold references to the configuration and
 * the screen, which must outlive the rows.
 */
#include "ui/tuner/KeyTemperamentRows.h"

#include "model/OVConfig.h"
#include "ui/kit/Form.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NumberField.h"
#include "ui/tuner/NoteNamingScreen.h"

#include <QCoreApplication>

#include <algorithm>

namespace ov::ui {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("TunerScreens", text); }
}  // namespace

std::optional<double> acceptedReference(double entered) {
    // The negated comparison also catches NaN, which a plain test for zero or less would let
    // through.
    if (!(entered > 0.0)) return std::nullopt;
    return std::clamp(entered, kMinReferenceHz, kMaxReferenceHz);
}

QString referenceRowLabel() { return tr("A Reference"); }
QString noteNamesRowLabel() { return tr("Note Names"); }

void addReferenceRow(FormSection& section, OVConfig& config) {
    // The field's own limits are very wide, so out-of-range entries reach acceptedReference and
    // are clamped there.
    section.number(referenceRowLabel(),
                   Binding<double>([&config] { return config.reference_freq; },
                                   [&config](double v) {
                                       const auto hz = acceptedReference(v);
                                       if (!hz) return;
                                       config.reference_freq.set(*hz);
                                   }),
                   NumberSpec{-1e9, 1e9, 2, tr("Hz")});
    // A refused entry shows the reference in force again, also while the field keeps the focus.
    if (auto* field = section.lastRow()->findChild<NumberField*>()) {
        field->setToolTip(tr("The frequency of A4"));
        QObject::connect(field, &NumberField::committed, field,
                         [field, &config] { field->setValue(config.reference_freq); });
    }
}

void addNoteNamesRow(FormSection& section, OVConfig& config, ViewController& from) {
    section.link(
        noteNamesRowLabel(),
        [&config, &from] {
            // A screen outside a navigation stack has nowhere to push, so the tap does nothing.
            if (NavigationController* nav = from.navigation()) nav->push(new NoteNamingScreen(config));
        },
        [&config] { return QCoreApplication::translate("Notation", config.notation_type_name->c_str()); });
}

}  // namespace ov::ui
