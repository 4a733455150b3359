#pragma once

#include "model/ConfigEnums.h"
#include "ui/kit/FormScreen.h"

namespace ov {
class OVConfig;
}  // namespace ov

namespace ov::ui {

class Form;
class FormSection;

/// The range segments run from the widest to the finest; the stored codes don't (0 medium, 1 fine, 2 ultra-fine,
/// 3 wide).
int segmentForRange(SkillLevel range);
SkillLevel rangeForSegment(int segment);

/// The explanations under each group, for a family at a choice. The range texts of wind and strings carry the
/// in-tune width in whole cents, rounded half to even.
QString modeExplanation(InstrumentFamily family);
QString rangeExplanation(InstrumentFamily family, SkillLevel range);
QString dampingExplanation(InstrumentFamily family, Damping damping);

/// The family whose range and damping apply: any unknown family is taken as voice.
InstrumentFamily currentFamily(const OVConfig& config);
void setRange(OVConfig& config, InstrumentFamily family, SkillLevel range);
void setDamping(OVConfig& config, InstrumentFamily family, Damping damping);

/// "Mode And Range": the instrument family of the tuner and that family's in-tune range and damping. Each choice
/// is stored and applied to the main detector at once; the other families keep their own choices.
class ModeRangeScreen : public FormScreen {
    Q_OBJECT
public:
    explicit ModeRangeScreen(OVConfig& config, QWidget* parent = nullptr);

protected:
    void viewWillAppear() override;

private:
    void build(Form& form) override;
    void apply();
    void updateFooters();
    OVConfig& m_config;
    FormSection* m_modeSection = nullptr;
    FormSection* m_rangeSection = nullptr;
    FormSection* m_dampSection = nullptr;
};

}  // namespace ov::ui
