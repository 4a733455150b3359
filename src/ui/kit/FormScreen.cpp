/*
 * Keeps one Form as the whole body of the screen: form() forces the load, viewDidLoad() creates
 * the form and gives it a builder, and each appearance then refreshes or rebuilds it.
 */
#include "ui/kit/FormScreen.h"

#include "ui/kit/Form.h"

#include <QVBoxLayout>

namespace ov::ui {

FormScreen::FormScreen(QWidget* parent) : ViewController(parent) {}

Form* FormScreen::form() {
    loadViewIfNeeded();
    return m_form;
}

void FormScreen::viewDidLoad() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_form = new Form(this);
    layout->addWidget(m_form);
    // m_form has to be set by now, because buildNow() dereferences it.
    buildNow();
    if (m_sizeOnLoad.isValid()) setPreferredContentSize(m_sizeOnLoad);
}

void FormScreen::buildNow() {
    // The screen's own handler is given with every build, so it outlives rebuilds.
    m_form->setBuilder([this](Form& f) {
        build(f);
        f.onChange([this] { formChanged(); });
    });
}

void FormScreen::viewWillAppear() {
    if (m_rebuildOnAppear)
        m_form->rebuild();
    else
        m_form->refresh();
}

}  // namespace ov::ui
