/*
 * Builds a scrolling column of cards whose rows tie a label and a control to a value. A typical
 * row has a refresh function that copies its binding into the control, and a handler that writes
 * the user's change back and calls Form::changed(). That runs the row's handler, then the form's
 * handlers, then refreshes all rows, so that texts, visibility and enabling which depend on the
 * value follow it. Changes made elsewhere arrive through a subscription that lives as long as the
 * row. A rebuild throws all rows away and is therefore queued, so that a row's own handler may ask
 * for it; scrolling to a section waits for it.
 */
#include "ui/kit/Form.h"

#include "ui/kit/Accessibility.h"
#include "ui/kit/Animation.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/DropdownMenu.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Slider.h"
#include "ui/kit/Stepper.h"
#include "ui/kit/Switch.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/kit/WheelPicker.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QScroller>

#include <algorithm>
#include <cmath>
#include <utility>

namespace ov::ui {

namespace {

constexpr int kSideMargin = 16;
constexpr int kSectionGap = 24;
constexpr int kMaxFormWidth = 720;
constexpr double kScrollSeconds = 0.3;
constexpr int kFieldWidth = 112, kSteppedFieldWidth = 72;
// Narrow enough that three segments and a one-word label share a phone's row.
constexpr int kSegmentMinWidth = 76;
/// What a title keeps beside a control before the control moves under it.
constexpr int kTitleRoomBeside = 120;
// A button held for one second steps once at the press and about ten times more, as repeating
// starts after 0.4 seconds and then runs every 0.06.
constexpr double kStepRepeatDelay = 0.4, kStepRepeatInterval = 0.06;

/// One row: label (with an optional caption under it) and a control. Rows that act on a click (links, check
/// marks, buttons, switches) take the click anywhere on the row, and Enter or Space when focused.
class RowWidget : public QWidget {
public:
    RowWidget(const QString& label, QWidget* control, bool below, QWidget* parent) : QWidget(parent) {
        setMinimumHeight(metrics::kRowHeight);
        setAttribute(Qt::WA_Hover);
        setAccessibleRole(this, QAccessible::ListItem);
        // Form::rowNamed() finds rows by this name, so it is more than a help for screen readers.
        setAccessibleName(label);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(kSideMargin, 6, 12, 6);
        outer->setSpacing(4);
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        outer->addLayout(line);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        m_label = new QLabel(label, this);
        m_label->setWordWrap(true);
        m_label->setFont(Theme::font(FontRole::Body, 16));
        m_label->setVisible(!label.isEmpty());
        texts->addWidget(m_label);
        m_caption = new QLabel(this);
        m_caption->setWordWrap(true);
        m_caption->setFont(Theme::font(FontRole::Caption));
        Theme::setTextColor(m_caption, colors::kCaption);
        m_caption->hide();
        texts->addWidget(m_caption);
        line->addLayout(texts, 1);
        m_outer = outer;
        m_line = line;
        m_control = control;
        // `below` is a fixed place under the title. A control that should change places with the
        // width starts beside the title and is given to setBelowWhenNarrow().
        if (control && below) {
            outer->addWidget(control);
        } else if (control) {
            line->addWidget(control, label.isEmpty() ? 1 : 0, Qt::AlignVCenter | Qt::AlignRight);
        }
    }
    /// The control stands beside the title while the row is wide enough for its whole text and a few words of
    /// the title, and under the title on a narrower one (a phone's width), rather than being cut.
    void setBelowWhenNarrow(bool on) {
        m_belowWhenNarrow = on;
        placeControl();
    }
    // Changing the title also changes the name by which rowNamed() finds the row.
    void setTitle(const QString& text) {
        if (m_label->text() == text) return;
        m_label->setText(text);
        m_label->setVisible(!text.isEmpty());
        setAccessibleName(text);
    }
    void setCaption(const QString& text) {
        m_caption->setText(text);
        m_caption->setVisible(!text.isEmpty());
    }
    /// Content that fills the row to its edges (a list of its own rows).
    void setFlush() {
        m_outer->setContentsMargins(0, 0, 0, 0);
        setMinimumHeight(0);
    }
    // Empty for a row that does not act as a whole: it then shows no hover or focus ring and lets
    // keys pass on to its parent.
    std::function<void()> activate;
    QLabel* label() const { return m_label; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        placeControl();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Acts on the release and inside the row, so a press can be called off by sliding away
        // before letting go.
        if (activate && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) activate();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (activate && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
            activate();
            return;
        }
        QWidget::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent*) override {
        if (!activate) return;
        QPainter p(this);
        if (underMouse() && isEnabled()) p.fillRect(rect().adjusted(0, 1, 0, 0), colors::kHover);
        if (Theme::showsFocus(this)) Theme::paintFocusRing(p, rect().adjusted(2, 2, -2, -2));
    }

private:
    void placeControl() {
        // A row that is not laid out yet has no useful width; the resize that gives it one calls
        // this again.
        if (!m_belowWhenNarrow || !m_control || width() <= 0) return;
        // Takes off the side margins and the gap that the constructor set, 40 pixels in all. A
        // control 228 wide needs 228 + 120 = 348, so it stands beside its title from a row width
        // of 388 and under it below that.
        const int room = width() - kSideMargin - 12 - m_line->spacing();
        const bool below = m_control->sizeHint().width() + kTitleRoomBeside > room;
        // Moving the control changes the layout, which can resize the row and lead back here;
        // leaving when nothing changes keeps that from going round.
        if (below == m_controlBelow) return;
        m_controlBelow = below;
        (below ? static_cast<QBoxLayout*>(m_line) : m_outer)->removeWidget(m_control);
        if (below)
            m_outer->addWidget(m_control);
        else
            m_line->addWidget(m_control, 0, Qt::AlignVCenter | Qt::AlignRight);
    }

    QLabel* m_label;
    QLabel* m_caption;
    QVBoxLayout* m_outer = nullptr;
    QHBoxLayout* m_line = nullptr;
    QWidget* m_control = nullptr;
    // m_controlBelow tells where the control is now. It starts as false, so setBelowWhenNarrow()
    // suits rows built with `below` false, as segments() takes care to do.
    bool m_belowWhenNarrow = false, m_controlBelow = false;
};

QString durationText(double seconds, bool useHours) {
    const qint64 total = qint64(std::llround(std::max(0.0, seconds)));
    const qint64 h = total / 3600, m = (total / 60) % 60, s = total % 60;
    if (useHours)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(total / 60).arg(s, 2, 10, QLatin1Char('0'));
}

/// The wheel picker a duration row opens.
class DurationPopover : public ViewController {
public:
    DurationPopover(double seconds, DurationSpec spec, std::function<void(double)> changed)
        : m_spec(spec), m_changed(std::move(changed)), m_picker(new WheelPicker(this)) {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(8, 8, 8, 8);
        l->addWidget(m_picker);
        QStringList hours, minutes, secs;
        for (int i = 0; i < 24; ++i)
            hours << QString::number(i);
        for (int i = 0; i < 60; ++i)
            minutes << QString::number(i);
        // A step of zero would keep the loop below from ending.
        const int step = std::max(1, spec.secondsStep);
        for (int i = 0; i < 60; i += step)
            secs << QString::number(i);
        QList<QStringList> cols;
        QStringList caps;
        if (spec.useHours) {
            cols << hours;
            caps << tr("hour");
        }
        // The order of the columns (hours if used, minutes, seconds) is relied on by the counter
        // here and by the one in value(); change them together.
        cols << minutes << secs;
        caps << tr("min") << tr("sec");
        m_picker->setColumns(cols, caps);
        // 3725 seconds with hours and a step of 5 select rows 1, 2 and 1. Seconds between two
        // steps take the lower one, so 7 shows as 5.
        const qint64 t = qint64(seconds);
        int c = 0;
        if (spec.useHours) m_picker->selectRow(c++, int(t / 3600));
        m_picker->selectRow(c++, int((spec.useHours ? t % 3600 : t) / 60));
        m_picker->selectRow(c, int((t % 60) / step));
        // Connected after the starting rows are selected, so setting up the wheels cannot write a
        // rounded value back.
        connect(m_picker, &WheelPicker::picked, this, [this] { m_changed(value()); });
        setPreferredContentSize(QSize(spec.useHours ? 320 : 240, WheelPicker::kRowHeight * 5 + 16));
    }
    double value() const {
        int c = 0;
        double v = 0;
        if (m_spec.useHours) v += 3600.0 * m_picker->selectedRow(c++);
        v += 60.0 * m_picker->selectedRow(c++);
        v += double(m_picker->selectedRow(c) * std::max(1, m_spec.secondsStep));
        return v;
    }

private:
    DurationSpec m_spec;
    std::function<void(double)> m_changed;
    WheelPicker* m_picker;
};

}  // namespace

// The book-keeping for one row. The section holds it by unique_ptr, so its address stays the same
// while more rows are added; control handlers and the subscription keep a plain pointer to it.
struct FormSection::Row {
    // Owned by the card as its parent widget and not by this struct.
    RowWidget* widget = nullptr;
    std::function<void()> refresh;
    std::function<bool()> visible;
    std::function<bool()> enabled;
    // Read through the row at the moment of a change, because FormSection::onChange() sets it
    // after the control has been connected.
    std::function<void()> onChange;
    Subscription watched;  ///< while the row lives, a change made elsewhere shows in it at once
    /// Gone with the row: what the row opened (a menu) acts only while it is there.
    std::shared_ptr<int> life = std::make_shared<int>();
};

template <class T>
void FormSection::watch(Row& row, const Binding<T>& value) {
    // Holds the row and not a copy of its refresh function, since titleWhen() may put another
    // function in its place later.
    row.watched = value.subscribe([r = &row] {
        if (r->refresh) r->refresh();
    });
}

FormSection::FormSection(Form& form, QWidget* card) : m_form(form), m_card(card), m_rows(new QVBoxLayout(card)) {
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
}

// Defined here, where Row is a complete type, as deleting the rows requires.
FormSection::~FormSection() = default;

// Appends the row and returns a reference that holds until the form is cleared. It does not read
// the value into the control; setBuilder() and rebuild() refresh the whole form once the rows
// stand.
FormSection::Row& FormSection::add(const QString& label, QWidget* control, bool controlBelow) {
    auto row = std::make_unique<Row>();
    row->widget = new RowWidget(label, control, controlBelow, m_card);
    m_rows->addWidget(row->widget);
    m_rowList.push_back(std::move(row));
    return *m_rowList.back();
}

QWidget* FormSection::lastRow() const { return m_rowList.empty() ? nullptr : m_rowList.back()->widget; }

FormSection& FormSection::toggle(const QString& label, Binding<bool> value) {
    auto* sw = new Switch;
    sw->setAccessibleName(label);
    Row& row = add(label, sw);
    Row* r = &row;
    row.refresh = [sw, value] {
        const QSignalBlocker block(sw);
        sw->setChecked(value.get());
    };
    watch(row, value);
    // clicked() comes from a press or from click() and not from setChecked(), so a refresh cannot
    // write the value back to the binding.
    QObject::connect(sw, &QAbstractButton::clicked, sw, [this, r, value, label](bool on) {
        value.set(on, label);
        m_form.changed(r->onChange);
    });
    // Goes through the switch's own click, so a press elsewhere on the row takes the same path to
    // the binding.
    row.widget->activate = [sw] { sw->click(); };
    row.widget->setFocusPolicy(Qt::NoFocus);
    return *this;
}

FormSection& FormSection::segments(const QString& label, const QStringList& options, Binding<int> index,
                                   std::function<bool(int)> segmentEnabled) {
    auto* seg = new SegmentedControl(options);
    seg->setAccessibleName(label);
    // More than three segments always get a line of their own under the title; fewer share the
    // title's line where the row is wide enough.
    const bool below = options.size() > 3;
    // Two options get at least 152 pixels, three get 228.
    if (!below) seg->setMinimumWidth(std::min<int>(int(options.size()) * kSegmentMinWidth, 320));
    Row& row = add(label, seg, below);
    if (!below) row.widget->setBelowWhenNarrow(true);
    Row* r = &row;
    // `segmentEnabled` is asked again at each refresh, so what can be chosen may depend on the
    // values of other rows.
    row.refresh = [seg, index, segmentEnabled] {
        seg->setCurrentIndex(index.get());
        if (segmentEnabled)
            for (int i = 0; i < seg->count(); ++i)
                seg->setSegmentEnabled(i, segmentEnabled(i));
    };
    watch(row, index);
    QObject::connect(seg, &SegmentedControl::activated, seg, [this, r, index, label](int i) {
        index.set(i, label);
        m_form.changed(r->onChange);
    });
    return *this;
}

FormSection& FormSection::slider(const QString& label, Binding<double> value, SliderSpec spec) {
    auto* box = new QWidget;
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    auto* s = new Slider(box);
    // A limit comes from the spec, then from the binding, then from 0 and 1. Each end is settled
    // by itself: a spec minimum of 2 and a binding maximum of 10 give 2 to 10.
    s->setRange(spec.minimum.value_or(value.minimum().value_or(0.0)),
                spec.maximum.value_or(value.maximum().value_or(1.0)));
    s->setStep(spec.step);
    s->setAccessibleName(label);
    l->addWidget(s, 1);
    FitLabel* readout = nullptr;
    if (spec.format) {
        readout = new FitLabel(QString(), box);
        readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A fixed width, so the slider's track does not change its length under the finger as the
        // digits change.
        readout->setFixedWidth(64);
        readout->setColor(colors::kCaption.lighter(130));
        l->addWidget(readout);
    }
    Row& row = add(label, box, true);
    Row* r = &row;
    auto format = spec.format;
    row.refresh = [s, readout, value, format] {
        s->setValue(value.get());
        if (readout) readout->setText(format(value.get()));
    };
    watch(row, value);
    QObject::connect(s, &Slider::moved, s, [this, r, value, label](double v) {
        value.set(v, label);
        m_form.changed(r->onChange);
    });
    return *this;
}

FormSection& FormSection::stepper(const QString& label, Binding<int> value, StepperSpec spec) {
    auto* st = new Stepper;
    // Same order as for a slider, with 0 and 100 as the last resort; limits from the binding lose
    // their fraction on the way to int.
    st->setRange(spec.minimum.value_or(int(value.minimum().value_or(0))),
                 spec.maximum.value_or(int(value.maximum().value_or(100))));
    st->setStep(spec.step);
    if (spec.format) st->setFormatter(spec.format);
    st->setAccessibleName(label);
    st->setFixedWidth(168);
    Row& row = add(label, st);
    Row* r = &row;
    row.refresh = [st, value] { st->setValue(value.get()); };
    watch(row, value);
    QObject::connect(st, &Stepper::stepped, st, [this, r, value, label](int v) {
        value.set(v, label);
        m_form.changed(r->onChange);
    });
    return *this;
}

FormSection& FormSection::number(const QString& label, Binding<double> value, NumberSpec spec) {
    auto* box = new QWidget;
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    if (spec.step > 0) l->setSpacing(4);
    auto* f = new NumberField(box);
    f->setDecimals(spec.decimals);
    f->setRange(spec.minimum, spec.maximum);
    if (spec.emptyValue) f->setEmptyValue(spec.emptyValue, spec.emptyText);
    f->setAccessibleName(label);
    // Beside its steppers the field is narrower, so that the row's words keep their room.
    f->setFixedWidth(spec.step > 0 ? kSteppedFieldWidth : kFieldWidth);
    Button* down = nullptr;
    Button* up = nullptr;
    if (spec.step > 0) {
        down = new Button(Icon::Remove, QObject::tr("Less"), box);
        up = new Button(Icon::Add, QObject::tr("More"), box);
        l->addWidget(down);
    }
    l->addWidget(f);
    if (up) l->addWidget(up);
    if (!spec.units.isEmpty()) {
        auto* u = new QLabel(spec.units, box);
        Theme::setTextColor(u, colors::kCaption);
        l->addWidget(u);
    }
    Row& row = add(label, box);
    Row* r = &row;
    // What is being typed stays until it is committed or reverted.
    row.refresh = [f, value] {
        if (!f->isModified()) f->setValue(value.get());
    };
    watch(row, value);
    QObject::connect(f, &NumberField::committed, f, [this, r, f, value, label](double v) {
        // Typing writes nothing; the binding gets the number when the field commits it, and that
        // is one change under the row's label.
        value.set(v, label);
        // What the binding kept (it may refuse or bring the number into range) is what the field shows.
        f->setValue(value.get());
        m_form.changed(r->onChange);
    });
    if (spec.step > 0) {
        // A step lands on the step's grid, so that 97.5 stepped up by 1 reads 98.
        auto step = [this, r, f, value, spec, label](int direction) {
            // Steps start from the stored value, so digits typed but not committed do not count
            // and are replaced by the result.
            const double now = value.get();
            // The 1e-9 takes up rounding in the division: 0.3 / 0.1 comes out just under 3, and
            // plain floor() + 1 would land on 3 again, leaving the value stuck at 0.3. Downwards,
            // 97.5 with a step of 1 goes to 97.
            const double grid =
                direction > 0 ? std::floor(now / spec.step + 1e-9) + 1 : std::ceil(now / spec.step - 1e-9) - 1;
            // The next point of the grid can lie past a limit, where the value stops at the limit
            // itself.
            value.set(std::clamp(grid * spec.step, spec.minimum, spec.maximum), label);
            f->setValue(value.get());
            m_form.changed(r->onChange);
        };
        // Held, a button steps again and again, through the interface's scheduler.
        struct Repeat {
            // `wait` covers the delay after a press, `every` the steps that follow; holding the
            // handles is what keeps the stepping going.
            TimerHandle wait, every;
        };
        // Shared by both buttons and by the delayed call, which runs long after this method has
        // returned and stores the second timer here.
        auto repeat = std::make_shared<Repeat>();
        for (auto [b, direction] : {std::pair{down, -1}, std::pair{up, +1}}) {
            QObject::connect(b, &QAbstractButton::pressed, f, [step, repeat, direction] {
                step(direction);
                repeat->wait = uiScheduler().callAfter(kStepRepeatDelay, [step, repeat, direction] {
                    repeat->every =
                        uiScheduler().callEvery(kStepRepeatInterval, [step, direction] { step(direction); });
                });
            });
            // Overwriting with an empty Repeat drops both handles, so letting go ends the stepping
            // whether the delay is still running or the repeats have begun.
            QObject::connect(b, &QAbstractButton::released, f, [repeat] { *repeat = Repeat{}; });
        }
    }
    return *this;
}

FormSection& FormSection::text(const QString& label, Binding<QString> value, const QString& placeholder) {
    auto* e = new QLineEdit;
    e->setPlaceholderText(placeholder);
    e->setAccessibleName(label);
    e->setMinimumWidth(160);
    Row& row = add(label, e);
    Row* r = &row;
    row.refresh = [e, value] {
        // Text being typed is marked as modified and left alone. setText() clears that mark, so
        // values from outside are shown again after a commit.
        if (!e->isModified()) e->setText(value.get());
    };
    watch(row, value);
    QObject::connect(e, &QLineEdit::editingFinished, e, [this, r, e, value, label] {
        // editingFinished() also comes when the field merely loses the focus. Text equal to the
        // value then just clears the mark and runs no change handlers.
        if (e->text() == value.get()) return e->setModified(false);
        value.set(e->text(), label);
        // What the binding kept is shown, so that leaving the field after Return commits nothing more.
        e->setText(value.get());
        m_form.changed(r->onChange);
    });
    return *this;
}

FormSection& FormSection::duration(const QString& label, Binding<double> seconds, DurationSpec spec) {
    auto* b = new Button;
    b->setKind(Button::Kind::Filled);
    b->setAccessibleName(label);
    b->setMinimumWidth(96);
    Row& row = add(label, b);
    Row* r = &row;
    row.refresh = [b, seconds, spec] { b->setText(durationText(seconds.get(), spec.useHours)); };
    watch(row, seconds);
    QObject::connect(b, &QAbstractButton::clicked, b, [this, r, b, seconds, spec, label] {
        // The popover takes the value as it is when it opens. From then on each pick writes to the
        // binding, and the button's text follows through the refresh in changed().
        auto* pop = new DurationPopover(seconds.get(), spec, [this, r, seconds, label](double v) {
            seconds.set(v, label);
            m_form.changed(r->onChange);
        });
        PopoverOptions o;
        o.anchor = b;
        Presentation::popover(pop, std::move(o));
    });
    return *this;
}

// `choices` is called at each refresh and again when the menu opens, so the list may change
// between the two. The binding holds a position in that list, not an entry.
FormSection& FormSection::menu(const QString& label, std::function<QList<MenuChoice>()> choices, Binding<int> index,
                               MenuSpec spec) {
    auto* b = new Button;
    b->setIcon(Icon::DropDown);
    if (spec.tooltip.isEmpty())
        b->setAccessibleName(label);
    else
        b->setToolTipAndName(spec.tooltip);
    Row& row = add(label, b);
    Row* r = &row;
    row.refresh = [b, choices, index, unchosen = spec.unchosenText] {
        const QList<MenuChoice> list = choices();
        const int i = index.get();
        // An index outside the list, such as -1 for nothing chosen, shows the spec's text for that
        // case.
        b->setText(i >= 0 && i < list.size() ? list[i].text : unchosen);
        b->setAccessibleDescription(b->text());
    };
    watch(row, index);
    QObject::connect(b, &QAbstractButton::clicked, b, [this, r, b, choices, index, spec, label] {
        auto* menu = new DropdownMenu;
        menu->setPictureSize(spec.pictureSize);
        const QList<MenuChoice> list = choices();
        const int current = index.get();
        for (int i = 0; i < list.size(); ++i) {
            DropdownMenu::Item item;
            item.text = list[i].text;
            item.picture = list[i].picture;
            item.checked = i == current;
            item.handler = [this, r, index, i, label, life = std::weak_ptr<int>(r->life)] {
                // The life token is tested first, because the row and its section may be gone by
                // the time the menu answers. Picking the entry that is already current writes
                // nothing and runs no handlers.
                if (life.expired() || index.get() == i) return;
                index.set(i, label);
                m_form.changed(r->onChange);
            };
            menu->addItem(std::move(item));
        }
        menu->popup(b);
    });
    return *this;
}

FormSection& FormSection::menu(const QString& label, const QStringList& options, Binding<int> index, MenuSpec spec) {
    // The options are captured by value, since the function is called long after this call has
    // returned.
    return menu(
        label,
        [options] {
            QList<MenuChoice> list;
            for (const QString& o : options)
                list.append({o, {}});
            return list;
        },
        std::move(index), std::move(spec));
}

// One line of a choice among several: rows that share a binding and differ in `choice` behave like
// radio buttons, because the refresh after a change clears the mark on the row that had it.
FormSection& FormSection::check(const QString& label, Binding<int> value, int choice) {
    auto* mark = new QLabel;
    mark->setFixedSize(24, 24);
    Row& row = add(label, mark);
    Row* r = &row;
    row.refresh = [mark, value, choice, w = row.widget] {
        const bool on = value.get() == choice;
        QPixmap pm = makeIcon(Icon::Check, colors::kAccent).pixmap(QSize(24, 24), mark->devicePixelRatioF());
        // An empty pixmap takes the mark away while the label keeps its fixed 24 by 24, so the
        // title's room does not change.
        mark->setPixmap(on ? pm : QPixmap());
        w->setAccessibleDescription(on ? QObject::tr("Selected") : QString());
    };
    row.widget->setFocusPolicy(Qt::StrongFocus);
    setAccessiblePress(row.widget);
    watch(row, value);
    row.widget->activate = [this, r, value, choice, label] {
        // Pressing the marked row again does not clear it; the value changes when another row is
        // chosen.
        if (value.get() == choice) return;
        value.set(choice, label);
        m_form.changed(r->onChange);
    };
    return *this;
}

FormSection& FormSection::link(const QString& label, std::function<void()> open, std::function<QString()> detail) {
    auto* box = new QWidget;
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    auto* d = new QLabel(box);
    Theme::setTextColor(d, colors::kCaption);
    l->addWidget(d);
    auto* chevron = new QLabel(box);
    chevron->setPixmap(makeIcon(Icon::Forward, colors::kCaption).pixmap(QSize(24, 24), chevron->devicePixelRatioF()));
    l->addWidget(chevron);
    // The detail and the chevron let the mouse through, so a click on them reaches the row and
    // opens the link.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    Row& row = add(label, box);
    // No binding is watched here: the detail is asked for again when the form or its section
    // refreshes, not when its source changes.
    row.refresh = [d, detail] { d->setText(detail ? detail() : QString()); };
    row.widget->setFocusPolicy(Qt::StrongFocus);
    row.widget->setCursor(Qt::PointingHandCursor);
    setAccessiblePress(row.widget);
    row.widget->activate = std::move(open);
    return *this;
}

FormSection& FormSection::push(const QString& label, std::function<ViewController*()> make,
                               std::function<QString()> detail) {
    return link(
        label,
        [form = &m_form, make = std::move(make)] {
            // Looked up at the press and not while building, when the form may not be inside a
            // screen yet. The search ends at the nearest screen, even if that one has no
            // navigation stack.
            for (QWidget* w = form->parentWidget(); w; w = w->parentWidget()) {
                auto* screen = qobject_cast<ViewController*>(w);
                if (!screen) continue;
                if (NavigationController* nav = screen->navigation())
                    if (ViewController* next = make()) nav->push(next);
                return;
            }
        },
        std::move(detail));
}

FormSection& FormSection::button(const QString& label, std::function<void()> action, ActionStyle style) {
    Row& row = add(QString(), nullptr);
    auto* l = row.widget->label();
    l->setText(label);
    // add() was given an empty label and so hid it; it has to be shown again for the button's
    // text.
    l->show();
    l->setAlignment(Qt::AlignCenter);
    if (style == ActionStyle::Destructive)
        Theme::setTextColor(l, colors::kDestructive);
    else
        Theme::setTextColor(l, colors::kAccent);
    row.widget->setAccessibleName(label);
    row.widget->setFocusPolicy(Qt::StrongFocus);
    row.widget->setCursor(Qt::PointingHandCursor);
    setAccessiblePress(row.widget);
    // A press runs the action alone and does not pass through Form::changed(). An action that
    // alters what other rows show needs a refresh or a watched binding to make it visible.
    row.widget->activate = std::move(action);
    return *this;
}

FormSection& FormSection::widget(QWidget* w, const QString& label) {
    // Without a label the widget goes under the empty title line and gets the row's whole width;
    // with one it stands beside the label.
    add(label, w, label.isEmpty());
    return *this;
}

FormSection& FormSection::list(ListView* list) {
    // Rows of the form's own height, text and colour.
    list->setRowHeight(metrics::kRowHeight);
    list->setTextSize(16);
    list->setRowColors(colors::kCard, colors::kListSelectedRow);
    // Loaded now, so that the first measurement below finds the list's content in place.
    list->loadViewIfNeeded();
    Row& row = add(QString(), list, true);
    row.widget->setFlush();
    // The list grows with its rows and the form scrolls them.
    auto fit = [list] { list->setFixedHeight(int(std::ceil(list->contentHeight()))); };
    // Measured once here and again whenever the list reports a new size. Rounding up keeps a
    // fraction of a pixel from cutting the last row.
    fit();
    QObject::connect(list, &ViewController::preferredContentSizeChanged, list, fit);
    return *this;
}

FormSection& FormSection::footer(const QString& text) {
    // The label is made at the first call; later calls replace its text, so a footer can be
    // changed at any time.
    if (!m_footer) {
        auto* f = new QLabel;
        f->setWordWrap(true);
        f->setFont(Theme::font(FontRole::Caption));
        Theme::setTextColor(f, colors::kCaption);
        f->setContentsMargins(kSideMargin, 6, kSideMargin, 0);
        m_footer = f;
        // The footer belongs to the form's column, just under the card. The place is looked up, so
        // this also works once later sections have been added.
        const int at = m_form.m_layout->indexOf(m_card);
        m_form.m_layout->insertWidget(at + 1, f);
    }
    static_cast<QLabel*>(m_footer)->setText(text);
    return *this;
}

FormSection& FormSection::titleWhen(std::function<QString()> title) {
    if (m_rowList.empty() || !title) return *this;
    Row& row = *m_rowList.back();
    // Wraps the row's refresh function instead of replacing it: the old one moves into the new and
    // runs first, so the control still gets its value. Calling this twice nests the two, and the
    // later title wins.
    row.refresh = [w = row.widget, value = std::move(row.refresh), title = std::move(title)] {
        if (value) value();
        w->setTitle(title());
    };
    // Run at once, so the row has its right title without waiting for a change.
    row.refresh();
    return *this;
}

// Applies to the row added last, as enabledWhen(), caption() and onChange() do, so it must come
// straight after that row's own call. In a section without rows the condition is dropped.
FormSection& FormSection::visibleWhen(std::function<bool()> visible) {
    if (!m_rowList.empty()) m_rowList.back()->visible = std::move(visible);
    refresh();
    return *this;
}

FormSection& FormSection::enabledWhen(std::function<bool()> enabled) {
    if (!m_rowList.empty()) m_rowList.back()->enabled = std::move(enabled);
    refresh();
    return *this;
}

FormSection& FormSection::caption(const QString& text) {
    if (!m_rowList.empty()) m_rowList.back()->widget->setCaption(text);
    return *this;
}

FormSection& FormSection::onChange(std::function<void()> handler) {
    if (!m_rowList.empty()) m_rowList.back()->onChange = std::move(handler);
    return *this;
}

void FormSection::refresh() {
    bool any = false;
    for (auto& row : m_rowList) {
        // The value goes in before the conditions are asked, and a row that is hidden still gets
        // its value, so it is right when it comes back.
        if (row->refresh) row->refresh();
        const bool visible = !row->visible || row->visible();
        row->widget->setVisible(visible);
        if (row->enabled) row->widget->setEnabled(row->enabled());
        // Counts the answers of the conditions, not isVisible(), which is false for all rows while
        // the card is hidden and would keep it hidden for good.
        any = any || visible;
    }
    // A card with no row to show disappears as a whole, which includes a section that has no rows
    // yet.
    m_card->setVisible(any);
    m_card->update();
}

Form::Form(QWidget* parent) : QScrollArea(parent), m_columnWidth(kMaxFormWidth) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows are the stops; Tab scrolls the one it reaches into view.
    setFocusPolicy(Qt::NoFocus);
    enableTouchScrolling(this);
    // Sets up the empty column, so section() can be called on a form that has no builder.
    clear();
}

Form::~Form() = default;

void Form::clear() {
    // The rows and their subscriptions go before the widgets, so a change in a binding can no
    // longer reach a control that is about to be deleted.
    m_sections.clear();
    if (m_content) {
        // Takes the old content out without deleting it; setWidget() below would otherwise delete
        // it on the spot.
        takeWidget();
        m_content->hide();
        m_content->deleteLater();  // a row's own signal may be what led here
    }
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    auto* outer = new QHBoxLayout(m_content);
    outer->setContentsMargins(kSideMargin, kSideMargin, kSideMargin, kSideMargin);
    auto* column = new QWidget(m_content);
    m_column = column;
    column->setMaximumWidth(m_columnWidth);
    outer->addWidget(column);
    m_layout = new QVBoxLayout(column);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The stretch stays the last item and pushes the sections to the top; section() counts on it
    // when it works out where to insert.
    m_layout->addStretch(1);
    setWidget(m_content);
    viewport()->setAutoFillBackground(false);
}

FormSection& Form::section(const QString& header) {
    const int at = m_layout->count() - 1;  // before the stretch
    int insert = at;
    // The gap goes between sections, not above the first. With headers and no footers, the first
    // section has its header at 0 and its card at 1; the second has its gap at 2, header at 3 and
    // card at 4.
    if (!m_sections.empty()) {
        m_layout->insertSpacing(insert++, kSectionGap);
    }
    if (!header.isEmpty()) {
        auto* h = new QLabel(header.toUpper());
        h->setFont(Theme::font(FontRole::Caption, 0, QFont::DemiBold));
        Theme::setTextColor(h, colors::kCaption);
        h->setContentsMargins(kSideMargin, 0, kSideMargin, 6);
        h->setAccessibleName(header);
        m_layout->insertWidget(insert++, h);
    }
    QWidget* top = m_layout->itemAt(insert - 1) ? m_layout->itemAt(insert - 1)->widget() : nullptr;
    auto* card = new Card;
    card->setSeparatorInset(kSideMargin);
    m_layout->insertWidget(insert, card);
    m_sections.push_back(std::unique_ptr<FormSection>(new FormSection(*this, card)));
    // scrollToSection() aims at m_top, so a section with a header comes into view with the header
    // and not just the card.
    m_sections.back()->m_top = header.isEmpty() || !top ? card : top;
    // The section is held by pointer, so the reference stays good while more sections are added,
    // until clear() drops them all.
    return *m_sections.back();
}

// Adds to the handlers and replaces none. setBuilder() and rebuild() empty the list before they
// build, so a handler that should outlast a rebuild has to be added inside the builder.
void Form::onChange(std::function<void()> handler) { m_handlers.push_back(std::move(handler)); }

// Builds at once, unlike rebuild(), so `build` must hold a function and this must not be called
// from a handler of one of the form's own rows.
void Form::setBuilder(std::function<void(Form&)> build) {
    m_build = std::move(build);
    // Calls off a rebuild that is still queued: its event arrives, finds the flag down and does
    // nothing.
    m_rebuildPending = false;
    clear();
    m_handlers.clear();
    m_build(*this);
    refresh();
}

void Form::rebuild() {
    // Several requests before the event loop runs lead to one rebuild. A form without a builder
    // has nothing to rebuild from and ignores the call.
    if (m_rebuildPending || !m_build) return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_rebuildPending) return;
            m_rebuildPending = false;
            // Read before clear(), since the empty content has no scroll range and the position
            // would be lost with it.
            const int scroll = verticalScrollBar()->value();
            clear();
            m_handlers.clear();
            m_build(*this);
            refresh();
            // The new rows show after this event; their places, and with them the scroll range, are known then.
            const int section = std::exchange(m_scrollSection, -1);
            QMetaObject::invokeMethod(
                this,
                [this, scroll, section] {
                    if (m_rebuildPending) return;
                    settleLayout();
                    // Back to the old place first, so the animated scroll to a waiting section
                    // starts from where the reader was.
                    verticalScrollBar()->setValue(scroll);
                    if (section >= 0) scrollToSection(section);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void Form::settleLayout() {
    // Rows just built have no places yet: size the column as the scroll area will, place the rows, and let the
    // scroll bar take the new range, all before the next event.
    const int width = viewport()->width();
    // heightForWidth() is -1 for a layout whose height does not depend on its width; the size hint
    // serves then. The content is never lower than the viewport.
    const int height =
        std::max(viewport()->height(), m_content->heightForWidth(width) > 0 ? m_content->heightForWidth(width)
                                                                            : m_content->sizeHint().height());
    m_content->resize(width, height);
    // Outermost first: this gives the column its width, and the next line places the rows within
    // it.
    m_content->layout()->activate();
    m_layout->activate();
    // Delivers the layout request waiting for the scroll area now, so the scroll bar's range fits
    // the new height before the caller sets a position.
    QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest);
}

void Form::scrollToSection(int index) {
    if (m_rebuildPending) {
        // The sections standing now are about to be thrown away, so the number is kept for the
        // rebuild to use. A later request replaces it, and its range is checked when it is carried
        // out.
        m_scrollSection = index;
        return;
    }
    if (index < 0 || index >= int(m_sections.size())) return;
    settleLayout();
    QScrollBar* bar = verticalScrollBar();
    const QWidget* top = m_sections[std::size_t(index)]->m_top;
    // Measured within the content and not the viewport, so it does not depend on the present
    // scroll position and can serve as a scroll bar value.
    const int y = top->mapTo(m_content, QPoint(0, 0)).y();
    // Sections near the end cannot reach the top: with 1000 pixels of content in a viewport of
    // 600, one at 700 stops at 400.
    const int target = std::clamp(y, bar->minimum(), bar->maximum());
    if (!m_scrollTween) m_scrollTween = std::make_unique<Tween>();
    m_scrollTween->start(this, double(bar->value()), double(target), kScrollSeconds,
                         [bar](double v) { bar->setValue(int(std::lround(v))); });
}

// Gives where a running scroll will end rather than where it is passing, and the present position
// when nothing moves.
int Form::scrollTarget() const {
    return m_scrollTween && m_scrollTween->running() ? int(std::lround(m_scrollTween->endValue()))
                                                     : verticalScrollBar()->value();
}

void Form::refresh() {
    for (auto& s : m_sections)
        s->refresh();
}

void Form::changed(const std::function<void()>& rowHandler) {
    if (rowHandler) rowHandler();
    // Runs over a copy, because a handler may add handlers or set a new builder, and that would
    // change the list during the loop.
    for (const auto& h : std::vector<std::function<void()>>(m_handlers))
        h();
    // A pending rebuild refreshes the new rows itself, so bringing the old ones up to date would
    // be wasted work.
    if (!m_rebuildPending) refresh();
}

void Form::setMaximumColumnWidth(int width) {
    m_columnWidth = width;
    if (m_column) m_column->setMaximumWidth(width);
}

// Gives the first row with that name in the order built, or null. A row under titleWhen() answers
// to its present title, and a title used twice reaches just the first.
QWidget* Form::rowNamed(const QString& label) const {
    for (const auto& s : m_sections)
        for (const auto& r : s->m_rowList)
            if (r->widget->accessibleName() == label) return r->widget;
    return nullptr;
}

QSize Form::sizeHint() const {
    const QSize s = m_content ? m_content->sizeHint() : QSize(320, 240);
    // With the default column of 720 the width lies between 320 and 752. std::clamp needs its
    // limits in order, so the column width has to stay at 288 or more.
    return {std::clamp(s.width(), 320, m_columnWidth + 2 * kSideMargin), s.height()};
}

void enableTouchScrolling(QAbstractScrollArea* area) {
    // Touch alone starts this scrolling, so dragging with a mouse stays free for the controls.
    QScroller::grabGesture(area->viewport(), QScroller::TouchGesture);
    QScrollerProperties props = QScroller::scroller(area->viewport())->scrollerProperties();
    props.setScrollMetric(QScrollerProperties::OvershootDragResistanceFactor, 0.3);
    props.setScrollMetric(QScrollerProperties::OvershootScrollDistanceFactor, 0.1);
    // QScroller measures this in metres: a finger has to move 4 mm before a press becomes a
    // scroll, which lets an unsteady tap still reach its row.
    props.setScrollMetric(QScrollerProperties::DragStartDistance, 0.004);
    // scrollerProperties() returned a copy, so the changes count from this call on.
    QScroller::scroller(area->viewport())->setScrollerProperties(props);
}

}  // namespace ov::ui
