#include "ui/sounds/StringTuner.h"

#include <QCoreApplication>

#include "app/AppGlobals.h"
#include "app/TunerAppDelegate.h"
#include "app/TuningController.h"
#include "app/voices/ToneVoices.h"
#include "model/OVConfig.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/common/NoteInput.h"
#include "ui/controls/ArrayChoiceTableViewController.h"
#include "ui/kit/Button.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"
#include "ui/sounds/StringSurface.h"

namespace ov::ui {

namespace tunings {

QString title(const QuilAudio::StringTuning& tuning) {
    const QString name = QString::fromStdString(tuning.name);
    return tuning.category.empty() ? name
                                   : QStringLiteral("%1 - %2").arg(QString::fromStdString(tuning.category), name);
}

ArrayChoiceTableViewController* makeChooser(TunerAppDelegate& app, std::function<void()> done) {
    auto* list = new ArrayChoiceTableViewController(ArrayChoiceTableViewController::Style::Grouped);
    list->setTitle(QCoreApplication::translate("StringTuner", "String Tuning"));
    const OVConfig& config = app.globals().config;
    std::vector<std::pair<int, int>> items;  // element -> (group, item)
    const auto groups = QuilAudio::QuilUtility::getStringTuningGroups();
    for (int g = 0; g < int(groups.size()); ++g) {
        list->sectionTitles << QString::fromStdString(groups[size_t(g)]);
        QList<int> rows;
        for (int i = 0; i < QuilAudio::QuilUtility::getNumItemsInStringTuningGroup(g); ++i) {
            const QuilAudio::StringTuning* t = QuilAudio::QuilUtility::getStringTuningByGroup(g, i);
            if (!t) continue;
            rows << int(items.size());
            list->elements << QString::fromStdString(t->name);
            const bool chosen = g == config.selected_tuning_group && i == config.selected_tuning_group_item;
            list->selections << (chosen ? ArrayChoiceTableViewController::kCheckMark : 0);
            items.emplace_back(g, i);
        }
        list->sectionLists << rows;
    }
    list->dismissOnSelect = false;
    QObject::connect(list, &ArrayChoiceTableViewController::selected, list, [&app, items, done, list](int element) {
        if (element < 0 || element >= int(items.size())) return;
        app.globals().config.selected_tuning_group = items[size_t(element)].first;
        app.globals().config.selected_tuning_group_item = items[size_t(element)].second;
        app.settingsChanged();
        list->dismiss();
        if (done) done();
    });
    list->refreshData();
    return list;
}

}  // namespace tunings

StringTuner::StringTuner(TunerAppDelegate& app, QWidget* parent)
    : QWidget(parent), m_app(app), m_input(std::make_unique<NoteInput>(app, ToneVoices::kManualSlots)) {
    auto loops = [&app] {
        const auto set = app.renderer().sampleSet(0);
        return set && set->isLooping();
    };
    m_surface = new StringSurface(*m_input, loops, this);
    m_button = new Button(QString(), this);
    m_button->setToolTipAndName(tr("String Tuning"));
    m_button->onClick([this] { showChooser(); });
    updateStrings();
}

StringTuner::~StringTuner() {
    if (m_input) m_input->stopAll();
}

void StringTuner::resizeEvent(QResizeEvent*) {
    const int row = metrics::kTouch + metrics::kGrid;
    m_button->setGeometry(0, 0, width(), metrics::kTouch);
    m_surface->setGeometry(0, row, width(), std::max(0, height() - row));
}

void StringTuner::updateStrings() {
    OVConfig& config = m_app.globals().config;
    const QuilAudio::StringTuning* t =
        QuilAudio::QuilUtility::getStringTuningByGroup(config.selected_tuning_group, config.selected_tuning_group_item);
    if (!t) return;
    m_surface->setTuning(config.selected_tuning_group, config.selected_tuning_group_item);
    m_button->setText(tunings::title(*t));
    m_button->setAccessibleDescription(m_button->text());
    // The temperament is the string tuner's only while it is on screen (the tuner page keeps it hidden until
    // it is asked for); leaving puts the settings' temperament back.
    if (!isVisible()) return;
    QuilAudio::QuilUtility& theory = m_app.theory();
    const std::string before = theory.getTemperament();
    if (t->category == tunings::kOrchestral) {
        if (!m_orchestralSwitchDone) {
            theory.setTemperament(tunings::kOrchestralTemperament);
            m_orchestralSwitchDone = true;
        }
    } else if (theory.getTemperament() != config.custom_temperament) {
        theory.setTemperament(config.custom_temperament);
    }
    if (theory.getTemperament() != before) m_app.tuning().keyChanged();
    m_app.tuning().configureDetectors(m_app.tuning().deviceSampleRate());
}

void StringTuner::restoreTemperament() {
    QuilAudio::QuilUtility& theory = m_app.theory();
    const std::string& chosen = m_app.globals().config.custom_temperament;
    if (theory.getTemperament().empty() || theory.getTemperament() == chosen) return;
    theory.setTemperament(chosen);
    m_app.tuning().keyChanged();
}

void StringTuner::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    updateStrings();
}

void StringTuner::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    restoreTemperament();
}

void StringTuner::tuningChosen() {
    m_orchestralSwitchDone = false;
    updateStrings();
}

void StringTuner::showChooser() {
    m_input->stopAll();
    m_surface->segmentChanged();  // sustained strings and their re-strike end too
    PopoverOptions options;
    options.anchor = m_button;
    ArrayChoiceTableViewController* list = tunings::makeChooser(m_app, [this] { tuningChosen(); });
    Presentation::popover(list, options);
    list->scrollToFirstSelected(false);
}

}  // namespace ov::ui
