#pragma once

#include "ui/kit/ViewController.h"

namespace ov::ui {

class Form;

/// An option screen: a screen whose body is one form, laid out by build().
///
///     class DisplayOptions : public FormScreen {
///         void build(Form& form) override {
///             form.section(tr("Display")).toggle(tr("Show Cents"), config.show_cents_display);
///         }
///         void formChanged() override { refreshPreview(); }
///     };
///
/// The form is built when the screen loads and, each time the screen appears, its rows read their values again
/// (or, with setRebuildOnAppear, the form is built again, for rows that come and go with state kept elsewhere).
/// Main thread only.
class FormScreen : public ViewController {
    Q_OBJECT
public:
    /// The form, built first if the screen has not loaded yet.
    Form* form();

protected:
    explicit FormScreen(QWidget* parent = nullptr);
    /// Lays the form out: runs when the screen loads and on every rebuild of the form.
    virtual void build(Form& form) = 0;
    /// Runs after any row changed, after the change handlers that build() gave the form.
    virtual void formChanged() {}
    void setRebuildOnAppear(bool on) { m_rebuildOnAppear = on; }
    /// The popover size the screen asks for once it has loaded. Until then a popover opens at the screen's size
    /// hint, then takes this size on the side it opened on.
    void setContentSizeOnLoad(QSize size) { m_sizeOnLoad = size; }
    /// Builds the form again at once, from the top (the form's rebuild() waits for the current event and keeps
    /// the scroll position).
    void buildNow();

    void viewDidLoad() override;
    void viewWillAppear() override;

    Form* m_form = nullptr;  ///< null until the screen loads

private:
    bool m_rebuildOnAppear = false;
    QSize m_sizeOnLoad;
};

}  // namespace ov::ui
