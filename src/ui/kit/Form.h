#pragma once

#include "ui/kit/Alert.h"

#include <QScrollArea>

#include <cmath>
#include <concepts>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QPainter;
class QRectF;
class QVBoxLayout;

namespace ov::ui {

class Tween;

/// A value that is read with get() and written with set(), and declares the range it accepts (a stored setting).
template <class H>
concept RangedHandle = requires(H& h) {
    typename H::Value;
    { h.get() } -> std::convertible_to<const typename H::Value&>;
    h.set(h.get());
    { h.minimum() } -> std::convertible_to<double>;
    { h.maximum() } -> std::convertible_to<double>;
};

/// Keeps a listener of a bound value told until the token goes.
using Subscription = std::shared_ptr<void>;
/// Starts telling `listener` of every change of a bound value, whoever made it.
using Subscribe = std::function<Subscription(std::function<void()> listener)>;

/// A handle that tells listeners of its changes: `onChange(listener)` returns a connection that ends them when it
/// goes (a stored setting, a document's field).
template <class H>
concept ObservableHandle = requires(H& h) {
    h.onChange(std::function<void()>{});
};

/// Where a table's cell reads and writes its value: a getter and a setter, with an optional subscription that
/// tells the cell when the value changed elsewhere, so that it shows the new value at once. It is made from a
/// variable (a record's member, say), a setting, or a getter, setter and subscription (a document's field: the
/// setter hears the row's title, which names the change, "Tempo" for "Undo Tempo Change").
///
///     Binding<double>([&f] { return f.get(); }, [&f](double v, const QString& name) { f.set(v, name); },
///                     subscribeTo(f))
///
/// A setting gives the row its declared range, hears every write through its own set(), and tells the row of
/// writes made elsewhere.
template <class T>
class Binding {
public:
    using Setter = std::function<void(T, const QString& name)>;
    Binding(std::function<T()> get, std::function<void(T)> set, Subscribe subscribe = {})
        : m_get(std::move(get)),
          m_set([set = std::move(set)](T v, const QString&) { set(std::move(v)); }),
          m_subscribe(std::move(subscribe)) {}
    /// A setter that takes the name of the change (the row's title).
    Binding(std::function<T()> get, Setter set, Subscribe subscribe = {})
        : m_get(std::move(get)), m_set(std::move(set)), m_subscribe(std::move(subscribe)) {}
    /// Binds a variable of any type convertible both ways (a float member bound to a double row).
    template <class U>
    requires(std::convertible_to<U, T>&& std::convertible_to<T, U> && !std::same_as<U, std::string>) Binding(U& ref)
        : m_get([&ref] { return T(ref); }), m_set([&ref](T v, const QString&) { ref = U(v); }) {}
    /// Text rows bind UTF-8 strings too.
    Binding(std::string& ref) requires std::same_as<T, QString>
        : m_get([&ref] { return QString::fromStdString(ref); }),
          m_set([&ref](QString v, const QString&) { ref = v.toStdString(); }) {}
    /// Binds a setting whose value converts both ways; the row may take its range from the declaration.
    template <RangedHandle H>
    requires(std::convertible_to<typename H::Value, T>&& std::convertible_to<T, typename H::Value> &&
             !std::same_as<typename H::Value, std::string>) Binding(H& handle)
        : m_get([&handle] { return T(handle.get()); }),
          m_set([&handle](T v, const QString&) { handle.set(typename H::Value(v)); }),
          m_subscribe(subscribeTo(handle)),
          m_minimum(finite(handle.minimum())),
          m_maximum(finite(handle.maximum())) {}
    /// A text setting.
    template <RangedHandle H>
    requires(std::same_as<T, QString>&& std::same_as<typename H::Value, std::string>) Binding(H& handle)
        : m_get([&handle] { return QString::fromStdString(handle.get()); }),
          m_set([&handle](QString v, const QString&) { handle.set(v.toStdString()); }),
          m_subscribe(subscribeTo(handle)) {}

    T get() const { return m_get(); }
    /// Writes `v`; `name` names the change (a row passes its title).
    void set(T v, const QString& name = {}) const { m_set(std::move(v), name); }
    /// Tells `listener` of every change until the token goes; a binding without a subscription returns none.
    Subscription subscribe(std::function<void()> listener) const {
        return m_subscribe ? m_subscribe(std::move(listener)) : nullptr;
    }
    bool observable() const { return bool(m_subscribe); }
    /// The declared range of a bound setting; none for other bindings.
    std::optional<double> minimum() const { return m_minimum; }
    std::optional<double> maximum() const { return m_maximum; }

    /// The subscription of a handle that tells its changes; none for one that does not.
    template <class H>
    static Subscribe subscribeTo(H& handle) {
        if constexpr (ObservableHandle<H>) {
            return [&handle](std::function<void()> listener) -> Subscription {
                using Connection = std::remove_cvref_t<decltype(handle.onChange(std::move(listener)))>;
                return std::make_shared<Connection>(handle.onChange(std::move(listener)));
            };
        } else {
            return {};
        }
    }

private:
    static std::optional<double> finite(double bound) {
        return std::isfinite(bound) ? std::optional<double>(bound) : std::nullopt;
    }
    std::function<T()> m_get;
    Setter m_set;
    Subscribe m_subscribe;
    std::optional<double> m_minimum, m_maximum;
};

/// A bound in a slider's or stepper's spec that is left out comes from the bound setting's declaration, or else
/// is 0 (below) and 1 for a slider, 100 for a stepper (above).
struct SliderSpec {
    std::optional<double> minimum, maximum;
    double step = 0;
    std::function<QString(double)> format;  ///< the value read-out; none: no read-out
};
struct StepperSpec {
    std::optional<int> minimum, maximum;
    int step = 1;
    std::function<QString(int)> format;
};
struct NumberSpec {
    double minimum = -1e300, maximum = 1e300;
    int decimals = 2;
    QString units;
    double step = 0;  ///< above 0: − and + buttons beside the field step the value, again and again while held
    std::optional<double> emptyValue;  ///< shown as an empty field with `emptyText` in grey; an empty field commits it
    QString emptyText;
};
/// A choice of a menu row: its text, and a picture drawn in front of it in the menu (a rhythm, say).
struct MenuChoice {
    QString text;
    std::function<void(QPainter&, const QRectF&)> picture;
};
struct MenuSpec {
    QString tooltip;            ///< the button's, besides the row's title
    QSize pictureSize{28, 28};  ///< room for the choices' pictures in the menu
    QString unchosenText;       ///< what the button reads while the index is none of the choices
};
struct DurationSpec {
    bool useHours = false;
    int secondsStep = 1;
};

class Form;
class ListView;

/// One section of a form: a header, rows, a footer. Every call adds to it and returns it, so a section reads like
/// the screen. Modifiers (`titleWhen`, `visibleWhen`, `enabledWhen`, `caption`, `onChange`) apply to the row added
/// last.
class FormSection {
public:
    FormSection& toggle(const QString& label, Binding<bool> value);
    /// `segmentEnabled`, when given, is asked for each segment whenever the row shows its value.
    FormSection& segments(const QString& label, const QStringList& options, Binding<int> index,
                          std::function<bool(int)> segmentEnabled = {});
    FormSection& slider(const QString& label, Binding<double> value, SliderSpec spec);
    FormSection& stepper(const QString& label, Binding<int> value, StepperSpec spec);
    FormSection& number(const QString& label, Binding<double> value, NumberSpec spec = {});
    FormSection& text(const QString& label, Binding<QString> value, const QString& placeholder = {});
    FormSection& duration(const QString& label, Binding<double> seconds, DurationSpec spec = {});
    /// A button that shows the chosen one of `choices` and opens them as a menu with a check mark at it.
    /// `choices` is read each time the row shows its value or opens, so that a list that depends on other
    /// values follows them; `index` is the position in it.
    FormSection& menu(const QString& label, std::function<QList<MenuChoice>()> choices, Binding<int> index,
                      MenuSpec spec = {});
    FormSection& menu(const QString& label, const QStringList& options, Binding<int> index, MenuSpec spec = {});
    /// A row with a check mark when `value` equals `choice`; choosing it sets `value` to `choice`.
    FormSection& check(const QString& label, Binding<int> value, int choice);
    /// A row that opens something; `detail` is shown at its trailing side.
    FormSection& link(const QString& label, std::function<void()> open, std::function<QString()> detail = {});
    /// A row that leads on to the screen `make` returns, pushed in the frame of the screen that holds the form
    /// (as in Settings); `make` runs only when there is such a frame, and may return null for nothing to show.
    FormSection& push(const QString& label, std::function<ViewController*()> make,
                      std::function<QString()> detail = {});
    FormSection& button(const QString& label, std::function<void()> action, ActionStyle style = ActionStyle::Default);
    /// Any widget, with an optional label in front of it: a row of custom content (a grid of pads, a keyboard)
    /// that takes the row's look, caption and modifiers.
    FormSection& widget(QWidget* widget, const QString& label = {});
    /// A list of items (a set list's entries) inside the section, as tall as its rows, which keeps its own
    /// selection, reordering, deletion and context menu (see ListView); the form scrolls it.
    FormSection& list(ListView* list);
    FormSection& footer(const QString& text);

    /// The title of the row added last, read again whenever it shows its value: a title that tells of the value.
    FormSection& titleWhen(std::function<QString()> title);
    FormSection& visibleWhen(std::function<bool()> visible);
    FormSection& enabledWhen(std::function<bool()> enabled);
    FormSection& caption(const QString& text);
    /// Runs after this row changed its value, before the form's own change handlers.
    FormSection& onChange(std::function<void()> handler);
    /// The last row's widget (for tests and for anchoring popovers).
    QWidget* lastRow() const;

private:
    friend class Form;
    struct Row;
    FormSection(Form& form, QWidget* card);
    Row& add(const QString& label, QWidget* control, bool controlBelow = false);
    /// Shows the row's value again whenever `value` tells of a change made elsewhere.
    template <class T>
    void watch(Row& row, const Binding<T>& value);
    void refresh();
    Form& m_form;
    QWidget* m_card;
    QWidget* m_top = nullptr;  ///< the header, or the card when there is none
    QVBoxLayout* m_rows;
    QWidget* m_footer = nullptr;
    std::deque<std::unique_ptr<Row>> m_rowList;

public:
    ~FormSection();
};

/// An option screen's body: sections of rows bound to values, in a touch-scrolling column.
///
///     form.section(tr("Display"))
///         .toggle(tr("Show Cents"), config.show_cents_display)
///         .slider(tr("Sensitivity"), config.timbre_limit, {.step = 1})
///         .link(tr("Note Names"), [this] { screens.showNotationTypes(*this); });
///     form.onChange([this] { refreshPreview(); });
///
/// After any row changes, the change handlers run and every row reads its value and visibility again, so rows
/// that depend on others come and go. A handler that needs different rows calls rebuild(): the build function runs
/// again once the handler has returned (the row that called it is replaced safely).
class Form : public QScrollArea {
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr);
    ~Form() override;

    FormSection& section(const QString& header = {});
    void onChange(std::function<void()> handler);
    /// Builds the form with `build` now and on every rebuild().
    void setBuilder(std::function<void(Form&)> build);
    /// Runs the builder again after the current event. Values are re-read; the scroll position is kept.
    void rebuild();
    /// Re-reads every bound value and visibility (after a change made elsewhere).
    void refresh();
    int sectionCount() const { return int(m_sections.size()); }
    /// The widest the column of sections grows on a wide window, where it stays centred (720 by default).
    void setMaximumColumnWidth(int width);
    /// Scrolls section `index` (its header) to the top, or as far as the form scrolls, in a short animation; after
    /// a pending rebuild, in the rebuilt form. An index out of range does nothing.
    void scrollToSection(int index);
    /// Where the scroll animation is heading (the scroll bar's value when none runs), for tests.
    int scrollTarget() const;
    /// Rows whose label is `label`, for tests: the row widget or null.
    QWidget* rowNamed(const QString& label) const;

    QSize sizeHint() const override;

private:
    friend class FormSection;
    void changed(const std::function<void()>& rowHandler);
    void clear();
    void settleLayout();
    QWidget* m_content = nullptr;
    QVBoxLayout* m_layout = nullptr;
    std::deque<std::unique_ptr<FormSection>> m_sections;
    std::vector<std::function<void()>> m_handlers;
    std::function<void(Form&)> m_build;
    bool m_rebuildPending = false;
    int m_scrollSection = -1;  ///< asked for while a rebuild was pending
    int m_columnWidth;
    QWidget* m_column = nullptr;
    std::unique_ptr<Tween> m_scrollTween;
};

/// Lets a finger drag and fling a scroll area; the mouse keeps its scroll bars and wheel.
void enableTouchScrolling(QAbstractScrollArea* area);

}  // namespace ov::ui
