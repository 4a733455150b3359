#pragma once

#include <optional>

class QString;

namespace ov {
class OVConfig;
}

namespace ov::ui {

class FormSection;
class ViewController;

/// The reference an entry gives: none (the previous one stays) for zero, a negative value or no number; else the
/// value held within the accepted range (kMinReferenceHz … kMaxReferenceHz).
std::optional<double> acceptedReference(double entered);

/// The rows the key and temperament screen and the transposition picker share: the reference A, which retunes
/// both detectors and the renderer, and the link to the note-naming screen, pushed onto `from`'s stack.
void addReferenceRow(FormSection& section, OVConfig& config);
void addNoteNamesRow(FormSection& section, OVConfig& config, ViewController& from);

/// The label of both rows, for tests and for finding them.
QString referenceRowLabel();
QString noteNamesRowLabel();

}  // namespace ov::ui
