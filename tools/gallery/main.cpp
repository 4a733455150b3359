// The developer's gallery: every kit element and shared control on a few pages, for looking at them together at
// any window size and scale. `gallery --screenshots DIR` saves each page (and its popovers) as PNG and quits.

#include "ui/controls/BeatToggleGrid.h"
#include "ui/controls/CustomDurationPicker.h"
#include "ui/controls/Formatters.h"
#include "ui/controls/KeyEditCell.h"
#include "ui/controls/PinchBar.h"
#include "ui/controls/QuilButton.h"
#include "ui/controls/QuilSlider.h"
#include "ui/controls/RhythmPicture.h"
#include "ui/controls/VisibleTouches.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Animation.h"
#include "ui/kit/BarView.h"
#include "ui/kit/Button.h"
#include "ui/kit/DropdownMenu.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/FlowLayout.h"
#include "ui/kit/Form.h"
#include "ui/kit/Gestures.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/PageDots.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Switch.h"
#include "ui/kit/Theme.h"
#include "ui/kit/WheelPicker.h"

#include "GalleryTabs.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <tuple>

using namespace ov::ui;

namespace {

// The values edited on the Kit page. temperament holds the number of the chosen check row, so 0
// means Equal. name is a std::string, so code that shows or edits it converts to and from QString.
// presets is the data behind the set list, which holds its own rows and has to be kept in step by
// hand.
struct DemoSettings {
    bool showCents = true;
    bool advanced = false;
    float sensitivity = 6.0f;
    int mode = 1;
    int beats = 4;
    double reference = 440.0;
    std::string name = "Practice";
    double duration = 125;
    int temperament = 0;
    double tempo = 120;
    int sound = 0;
    QStringList presets = {QStringLiteral("Intro"), QStringLiteral("Long Tones"), QStringLiteral("Scales"),
                           QStringLiteral("Etude")};
};

// One instance for the whole process, so row bindings and callbacks can refer to it without
// capturing it or minding how long it lives. Nothing here writes it to disk, so a restart brings
// the defaults back.
DemoSettings g_settings;

QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(Theme::font(FontRole::Caption, 0, QFont::DemiBold));
    l->setStyleSheet(QStringLiteral("color: #999999;"));
    l->setWordWrap(true);
    return l;
}

/// A page that shows a gesture surface and what it recognised.
class GesturePad : public QWidget {
public:
    // Sets up five recognisers on one widget and states how they compete. The handlers end in
    // show(), which stores the text and starts the flash; paintEvent then draws from m_text, m_dot
    // and the pulse value.
    explicit GesturePad(QWidget* parent) : QWidget(parent) {
        setMinimumSize(240, 160);
        auto* tap = new TapGesture(this, 1);
        auto* doubleTap = new TapGesture(this, 2);
        // Without this, the first half of a double tap would already be reported as a tap. The
        // price is that a single tap is reported only after the double tap has been ruled out.
        tap->requireFailureOf(doubleTap);
        auto* hold = new LongPressGesture(this);
        auto* pan = new PanGesture(this);
        auto* pinch = new PinchGesture(this);
        // Two fingers usually move as well as spread, so pinch and pan may run together instead of
        // one shutting out the other.
        pinch->recognizeSimultaneouslyWith(pan);
        tap->handler = [this](Gesture&) { show(tr("tap")); };
        doubleTap->handler = [this](Gesture&) { show(tr("double tap")); };
        hold->handler = [this](Gesture& g) {
            // The handler can run for several states of one hold. Reacting to Began alone gives
            // one message and one flash per hold.
            if (g.state() == Gesture::State::Began) show(tr("long press"));
        };
        // The position comes from the gesture passed in, but the velocity is read through the
        // captured pan, as the parameter is the general Gesture type. m_dot is not cleared
        // afterwards, so the dot stays where the last drag ended.
        pan->handler = [this, pan](Gesture& g) {
            m_dot = g.position();
            show(tr("pan %1, %2 px/s").arg(int(pan->velocity().x())).arg(int(pan->velocity().y())));
        };
        pinch->handler = [this, pinch](Gesture&) { show(tr("pinch × %1").arg(pinch->scale(), 0, 'f', 2)); };
        // The pulse drives the flash: its updates repaint the pad, and paintEvent turns its value
        // into the opacity of the accent colour.
        m_pulse.setOwner(this);
        m_pulse.onUpdate = [this] { update(); };
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = colors::kCard;
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), metrics::kRadius, metrics::kRadius);
        QColor flash = colors::kAccent;
        // Scaled so that the flash tints the card without covering it: a pulse value of 1 gives an
        // alpha of 0.35, 0.5 gives 0.175 and 0 leaves the plain card.
        flash.setAlphaF(float(0.35 * m_pulse.value()));
        p.setBrush(flash);
        p.drawRoundedRect(QRectF(rect()), metrics::kRadius, metrics::kRadius);
        p.setPen(colors::kCaption);
        p.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignTop | Qt::AlignLeft,
                   tr("Tap, double tap, hold (right click), drag, pinch (Ctrl + wheel)"));
        p.setPen(colors::kText);
        p.setFont(Theme::font(FontRole::Title));
        p.drawText(rect(), Qt::AlignCenter, m_text);
        // A null point, with both coordinates 0, stands for "no drag yet", so the dot first
        // appears with the first pan.
        if (!m_dot.isNull()) {
            p.setBrush(colors::kAccent);
            p.setPen(Qt::NoPen);
            p.drawEllipse(m_dot, 8, 8);
        }
    }

private:
    // Hides QWidget::show() inside this class, since a name declared here shadows the inherited
    // one. Code that holds the pad as a QWidget still reaches the usual show().
    void show(const QString& text) {
        m_text = text;
        m_pulse.trigger();
        update();
    }
    QString m_text;
    QPointF m_dot;
    Pulse m_pulse;
};

// A page made of one Form whose rows edit g_settings. The rows are described in build(), not in
// viewDidLoad, so that the form can be built again when a setting changes which rows are visible.
class KitPage : public ViewController {
public:
    KitPage() { setTitle(tr("Kit")); }

protected:
    void viewDidLoad() override {
        // openMenu() anchors its menu to right button 0, and saveShots clicks that same position.
        // An item put in front of this one would change both.
        setRightItems({BarItem::button(Icon::More, tr("Menu"), [this] { openMenu(); })});
        // saveShots opens the alert picture by clicking position 3 of this toolbar, so adding,
        // removing or moving items here calls for a look at that number too.
        setToolbarItems(
            {BarItem::button(Icon::Info, tr("Show a tip"),
                             [this] { Presentation::tip(tr("Tips appear here and go by themselves."), this, 4); }),
             BarItem::space(), BarItem::button(Icon::Delete, tr("Ask before deleting"), [this] { askDelete(); }),
             BarItem::button(Icon::Edit, tr("Rename"), [this] { rename(); })});
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_form = new Form(this);
        layout->addWidget(m_form);
        // The form keeps this callback, and rebuild() uses it to describe the rows afresh.
        // Whatever build() creates must therefore stand being created more than once.
        m_form->setBuilder([this](Form& form) { build(form); });
    }

private:
    // Describes all sections as chains of calls. The set list and the gesture pad are new widgets
    // on each run, so state kept inside them, such as a selection or the last gesture text, does
    // not carry over; state that must last belongs in g_settings.
    void build(Form& form) {
        form.section(tr("Preset"))
            .number(tr("Tempo"), g_settings.tempo, {20, 400, 1, tr("bpm"), 1})
            .menu(tr("Sound"), {tr("Wood Block"), tr("Cowbell"), tr("Beep")}, g_settings.sound);
        form.section(tr("Set List")).list(presetList());
        form.section(tr("Display"))
            .toggle(tr("Show Cents"), g_settings.showCents)
            .slider(tr("Sensitivity"), g_settings.sensitivity,
                    {1.0, 16.0, 0, [](double v) { return QString::number(v, 'f', 1); }})
            .segments(tr("Mode"), {tr("Wind"), tr("Strings"), tr("Voice")}, g_settings.mode)
            .link(
                tr("Note Names"), [this] { navigation()->push(new ViewController); }, [] { return tr("English"); })
            .footer(tr("Rows are bound to values and re-read after every change."));
        form.section(tr("Values"))
            .stepper(tr("Beats"), g_settings.beats, {1, 16, 1, {}})
            .number(tr("Concert A"), g_settings.reference, {400, 480, 1, tr("Hz")})
            .text(tr("Name"), g_settings.name, tr("Preset name"))
            .duration(tr("Practice Time"), g_settings.duration, {true, 5});
        // Three rows share one integer and differ in the number they stand for, which makes them a
        // single choice: picking Just stores 1, and the other two no longer match.
        form.section(tr("Temperament"))
            .check(tr("Equal"), g_settings.temperament, 0)
            .check(tr("Just"), g_settings.temperament, 1)
            .check(tr("Pythagorean"), g_settings.temperament, 2);
        // Turning Advanced on stores true first and then calls rebuild(), which runs build()
        // again; visibleWhen now reads true and the reset row appears. Without the onChange call
        // the condition would have no new occasion to be read.
        form.section(tr("Rows That Come and Go"))
            .toggle(tr("Advanced"), g_settings.advanced)
            .onChange([this] { m_form->rebuild(); })
            .button(
                tr("Reset Advanced Options"), [] {}, ActionStyle::Destructive)
            .visibleWhen([] { return g_settings.advanced; })
            .widget(new GesturePad(nullptr));
    }
    /// The set list: one row chosen or a range, moved by drag or Alt+arrows, the first one playing.
    ListView* presetList() {
        // The list shows a copy of g_settings.presets. The two handlers below carry moves and
        // deletions back to that data, so a rebuilt form shows the same order.
        auto* list = new ListView;
        QList<ListRow> rows;
        // rows.isEmpty() is read before the append, so it is true for the first name alone and
        // marks just that row as current.
        for (const QString& name : g_settings.presets)
            rows.append(ListRow{.title = name, .accessory = Accessory::Disclosure, .current = rows.isEmpty()});
        list->setSections({ListSection{.rows = rows, .canDelete = true, .canMove = true}});
        list->setSelectionMode(ListView::Selection::Extended);
        list->setMovesWithoutEditing(true);
        // Both indices go straight to QList::move, where the target is the final position. Moving
        // 0 to 2 turns Intro, Long Tones, Scales, Etude into Long Tones, Scales, Intro, Etude.
        connect(list, &ListView::rowMoved, list, [](int, int from, int to) { g_settings.presets.move(from, to); });
        connect(list, &ListView::deleteRequested, list, [list](const QList<ListIndex>& gone) {
            // Runs from the back so that a removal does not shift rows still to be removed; this
            // relies on the indices arriving in ascending order. For rows 1 and 3 of four, 3 goes
            // first and then 1. From the front, removing 1 would leave three names and index 3
            // would be out of range.
            for (auto it = gone.rbegin(); it != gone.rend(); ++it)
                g_settings.presets.removeAt(it->row);
            // The signal is a request, so the visible rows are removed here, after the data.
            // Leaving out either half would let list and data drift apart.
            list->removeRows(gone);
        });
        return list;
    }
    // Builds a new menu per call. The items carry no action, so choosing one changes no setting;
    // the tick is fixed on the first item.
    void openMenu() {
        auto* menu = new DropdownMenu;
        menu->addItem(tr("Every Launch"), {}, true, Icon::Refresh);
        menu->addItem(tr("Once a Day"), {}, false, Icon::Calendar);
        DropdownMenu::Item drawn;
        drawn.text = tr("Drawn Picture");
        // The callback paints inside the rectangle it is given, here with a 4 px margin on each
        // side, so the disc follows the size the menu reserves for pictures.
        drawn.picture = [](QPainter& p, const QRectF& r) {
            p.setPen(Qt::NoPen);
            p.setBrush(colors::kAccent);
            p.drawEllipse(r.adjusted(4, 4, -4, -4));
        };
        menu->addItem(std::move(drawn));
        menu->addItem(tr("Never"), {}, false, Icon::Close);
        // Needs the page to sit in a NavigationController, as main() arranges, because the anchor
        // is a button on that controller's bar.
        menu->popup(navigation()->bar()->rightRow()->buttonAt(0));
    }
    void askDelete() {
        auto* a = new Alert(tr("Delete Preset?"), tr("This cannot be undone."));
        a->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
        a->addAction(tr("Delete"), {}, ActionStyle::Destructive);
        a->show(this);
    }
    void rename() {
        auto* a = new Alert(tr("Rename"), tr("Enter a new name."));
        a->addTextField(tr("Name"), QString::fromStdString(g_settings.name));
        a->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
        // The action is stored in the alert it reads from, so it holds a guarded pointer. If the
        // alert is already gone when the action runs, the name is left as it was instead of being
        // read through a dangling pointer.
        a->addAction(tr("Save"), [a_ = QPointer<Alert>(a)] {
            if (a_) g_settings.name = a_->textAt().toStdString();
        });
        a->show(this);
    }
    Form* m_form = nullptr;
};

/// A column of captioned blocks in a touch-scrolling area.
class Column {
public:
    // Puts a scroll area over the whole page and a body widget with a vertical layout inside it.
    // The widgets belong to the page through their Qt parents, so the Column itself is just a
    // building aid and may be a local variable that ends with viewDidLoad.
    explicit Column(QWidget* page) {
        auto* outer = new QVBoxLayout(page);
        outer->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new QScrollArea(page);
        // Lets the body follow the width of the viewport, so flow rows wrap again when the window
        // changes size and the page scrolls vertically.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        enableTouchScrolling(scroll);
        auto* body = new QWidget;
        m_layout = new QVBoxLayout(body);
        m_layout->setContentsMargins(16, 16, 16, 16);
        m_layout->setSpacing(8);
        // The body gets its layout before this call, the order QScrollArea asks for; set later,
        // the content would not show up. The scroll area also becomes the owner of the body here.
        scroll->setWidget(body);
        outer->addWidget(scroll);
        m_body = body;
    }
    QWidget* body() const { return m_body; }
    // Adding to the layout also makes w a child of the body, whatever parent it had. The extra
    // space goes above the caption, so the caption reads as part of the block below it.
    void add(const QString& title, QWidget* w) {
        m_layout->addSpacing(8);
        m_layout->addWidget(caption(title, m_body));
        m_layout->addWidget(w);
    }
    // FlowLayout installs itself on r, which is why it is not stored; callers put their widgets in
    // through r->layout(). The row joins the column at once, while still empty, so rows appear in
    // the order they are requested.
    QWidget* row(const QString& title) {
        auto* r = new QWidget(m_body);
        new FlowLayout(r);
        add(title, r);
        return r;
    }
    // Call this last. The stretch takes up spare height so that the blocks stay together at the
    // top; a block added afterwards would land below it.
    void finish() { m_layout->addStretch(1); }

private:
    QWidget* m_body;
    QVBoxLayout* m_layout;
};

/// Draws a few rhythms side by side with the one routine.
class RhythmStrip : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {480, 64}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // One inner list is one picture, and its entries are the notes drawn together in it.
        const QList<QList<RhythmNote>> rhythms = {
            {{4}},
            {{8, 0, false, 0}, {8, 0, false, 0}},
            {{8, 0, false, 0, 3}, {8, 0, false, 0, 3}, {8, 0, false, 0, 3}},
            {{16, 0, false, 0}, {16, 0, false, 0}, {16, 0, false, 0}, {16, 0, false, 0}},
            {{8, 1, false, 0}, {16, 0, false, 0}},
            {{2}},
            {{4, 0, true}},
            {{8, 0, true}, {8}},
        };
        // Divides the width evenly as a fraction, so no pixels are lost to rounding. At the hinted
        // 480 px, eight rhythms get 60 px each; with 8 px kept free on both sides a picture is 44
        // px wide, and the second one starts at x = 68.
        const double w = width() / double(rhythms.size());
        for (int i = 0; i < rhythms.size(); ++i)
            paintRhythm(p, QRectF(i * w + 8, 4, w - 16, height() - 8), rhythms[i], colors::kText);
    }
};

// Shows the shared controls with fixed sample values. Nothing here is tied to g_settings: what the
// user changes lives in the controls themselves and is gone when the page is.
class ControlsPage : public ViewController {
public:
    ControlsPage() { setTitle(tr("Controls")); }

protected:
    void viewDidLoad() override {
        Column col(this);
        QWidget* body = col.body();

        auto* sliders = col.row(tr("QUILSLIDER: PAN, LEVEL IN DB, POSITION"));
        auto* pan = new QuilSlider(body);
        pan->setMinimumValue(-50);
        pan->setMaximumValue(50);
        pan->setValue(0);
        pan->setLabel(tr("Pan"));
        pan->showSign = true;
        pan->magneticDefault = true;
        pan->doubleTapDefault = true;
        pan->setFixedWidth(300);
        // The slider was created with the body as parent; adding it to the row's layout moves it
        // into the row. The same goes for the two sliders that follow.
        sliders->layout()->addWidget(pan);
        auto* level = new QuilSlider(body);
        level->setDbScale(true, 6);
        level->setMinimumValue(-90);
        level->setMaximumValue(6);
        level->setValue(-12);
        level->setLabel(tr("Level"));
        level->setUnits(tr("dB"));
        level->setFixedWidth(300);
        sliders->layout()->addWidget(level);
        auto* pos = new QuilSlider(body);
        pos->setMaximumValue(300);
        pos->setValue(125);
        pos->integerDisplay = false;
        pos->minSecLabel = true;
        pos->lineMode = true;
        pos->setLabel(tr("Position"));
        pos->setFixedWidth(300);
        sliders->layout()->addWidget(pos);

        auto* buttons = new QWidget(body);
        auto* bg = new FlowLayout(buttons);
        // The loop covers the thirteen styles, and s % 4 == 1 selects 1, 5 and 9. The caption
        // below spells out both facts, so change them together.
        for (int s = 0; s <= 12; ++s) {
            auto* b = new QuilButton(QString::number(s), buttons);
            b->setButtonStyle(s);
            b->setFixedSize(88, 48);
            b->setSelected(s % 4 == 1);
            b->setToolTip(tr("Style %1").arg(s));
            bg->addWidget(b);
        }
        col.add(tr("QUILBUTTON STYLES 0–12 (1, 5 AND 9 SELECTED)"), buttons);

        auto* barBox = new QWidget(body);
        // The bars are placed by their own frames and not by a layout, so the box cannot work out
        // a height from them. The tallest frames reach 216 px, and without this minimum they could
        // be cut off.
        barBox->setMinimumHeight(220);
        auto* vol = new PinchBar(barBox);
        vol->setLabel(tr("Volume"));
        vol->setActivateButtonTitle(tr("Volume"));
        vol->setDbScale(true, 6);
        vol->setMinimumValue(-90);
        vol->setMaximumValue(6);
        vol->setValue(-6);
        vol->setUnits(tr("dB"));
        // Both frames share their top left corner, so the bar grows downwards from 64 to 216 px.
        // The three bars take x from 0 to 64, 80 to 176 and 200 to 296 at their widest, so none
        // runs into its neighbour when expanded.
        vol->setShrunkenFrame(QRect(0, 0, 64, 64));
        vol->setExpandedFrame(QRect(0, 0, 64, 216));
        vol->magneticDefault = true;
        auto* zoom = new PinchBar(barBox);
        zoom->setLabel(tr("Pitch Zoom"));
        zoom->setShowSlider(true);
        zoom->lineMode = true;
        zoom->setSpan(0.2f);
        zoom->setValue(0.5f);
        zoom->integerDisplay = false;
        zoom->setShrunkenFrame(QRect(80, 0, 64, 216));
        zoom->setExpandedFrame(QRect(80, 0, 96, 216));
        auto* sprung = new PinchBar(barBox);
        sprung->setLabel(tr("Stretch"));
        sprung->setShowSprungButton(true);
        sprung->setShowSnapButton(true);
        sprung->setMinimumValue(-12);
        sprung->setMaximumValue(12);
        sprung->setCenterValue(0);
        sprung->setValue(5);
        // The two frames are equal, so this bar keeps its size in either state; together with
        // neverShrink it stays in the expanded form for display.
        sprung->setShrunkenFrame(QRect(200, 0, 96, 216));
        sprung->setExpandedFrame(QRect(200, 0, 96, 216));
        sprung->neverShrink = true;
        sprung->setExpanded(true);
        col.add(tr("PINCH BAR: COLLAPSED, THIN, EXPANDED WITH TOGGLES"), barBox);

        auto* grid = new BeatToggleGrid(body);
        // Twelve pads in rows of three make four rows, with 56 px allowed for each.
        grid->setMinimumHeight(4 * 56);
        grid->setupSegmentsForMeter(303, 12);
        grid->setItems(12);
        grid->setAccented(true, 0);
        // Selects pads 0, 3, 6 and 9, the first of each row. The calls around it put accent,
        // active, border and disabled on pads 0, 4, 7 and 11, so that these states can be compared
        // in one view.
        for (int i = 0; i < 12; ++i)
            grid->setSelected(i % 3 == 0, i);
        grid->setActive(true, 4);
        grid->setBorderActive(true, 7);
        grid->setEnabled(false, 11);
        // The handler reads the pad's present state and sets the opposite, so a second press
        // clears it. The grid is also the context object, so the connection ends with it.
        QObject::connect(grid, &BeatToggleGrid::itemPressed, grid,
                         [grid](int item, int) { grid->setSelected(!grid->pad(item)->selected, item); });
        col.add(tr("BEAT PAD GRID: 12/8 IN ROWS OF 3"), grid);

        auto* key = new KeyEditCell(
            [](int pc, int override) {
                // pc indexes both tables, so it has to lie between 0 and 11. With pc 10 the result
                // is B♭ when override is 1 and A♯ for any other value. The names contain
                // characters outside Latin-1, hence the conversion from UTF-8.
                static const char* sharps[12] = {"C", "C♯", "D", "D♯", "E", "F", "F♯", "G", "G♯", "A", "A♯", "B"};
                static const char* flats[12] = {"C", "D♭", "D", "E♭", "E", "F", "G♭", "G", "A♭", "A", "B♭", "C♭"};
                return QString::fromUtf8(override == 1 ? flats[pc] : sharps[pc]);
            },
            body);
        key->setMinimumHeight(100);
        key->setMaximumWidth(520);
        key->setFromNote(9, false, false);
        // The cell reports the chosen note and this handler hands it back as the selection, the
        // part an owner with real data would play.
        QObject::connect(key, &KeyEditCell::noteSelected, key, [key](int pc) { key->setSelectedNote(pc); });
        col.add(tr("KEY CELL"), key);

        auto* misc = col.row(tr("SEGMENTS, PAGE DOTS, NUMBER FIELD WITH KEYPAD, CONIC GRADIENT"));
        auto* seg = new SegmentedControl({tr("Low"), tr("Medium"), tr("High")}, misc);
        seg->setFixedWidth(300);
        misc->layout()->addWidget(seg);
        auto* dots = new PageDots(misc);
        dots->setCount(5);
        dots->setCurrent(2);
        misc->layout()->addWidget(dots);
        auto* field = new NumberField(misc);
        field->setDecimals(1);
        field->setValue(440);
        field->setAccessibleName(tr("Concert A"));
        field->setFixedWidth(112);
        misc->layout()->addWidget(field);
        auto* keypad = new Button(Icon::Keyboard, tr("Keypad"), misc);
        // The button has no link to the field but this one. With the field as context, a click
        // after the field is gone does nothing.
        QObject::connect(keypad, &QAbstractButton::clicked, field, [field] { field->showKeypad(); });
        misc->layout()->addWidget(keypad);

        auto* fit = new FitLabel(tr("A♯4 +3 ¢ — a long label that shrinks to fit"), body);
        fit->setFont(Theme::font(FontRole::Hero, metrics::kHeroCompact));
        fit->setMinimumScale(0.3);
        col.add(tr("LABEL THAT SHRINKS TO FIT"), fit);

        auto* rhythm = new RhythmStrip(body);
        rhythm->setMinimumHeight(64);
        col.add(tr("RHYTHM PICTURES, DRAWN FROM RHYTHM DATA"), rhythm);

        auto* wheelRow = col.row(tr("WHEEL PICKER AND FORMATTERS"));
        auto* wheel = new CustomDurationPicker(wheelRow);
        wheel->setUseHours(true);
        wheel->setSecondsInterval(5);
        // 125 s is 2 minutes 5 seconds, a multiple of the 5 second step set above, so the time
        // falls exactly on a wheel entry.
        wheel->setPickerTimeInSeconds(125);
        wheelRow->layout()->addWidget(wheel);
        auto* fmt = new QLabel(wheelRow);
        fmt->setMinimumWidth(280);
        // The samples are picked for their edges: 3725 s is 1 h 2 min 5 s and needs an hours part,
        // 2.5 has a fraction, and 59.6 lies just below a full minute, where rounding shows.
        fmt->setText(tr("%1 · %2 · %3 · %4")
                         .arg(DurationRatioNumberFormatter::durationToString(3725, false, true),
                              DurationRatioNumberFormatter::durationToString(2.5),
                              PositionRatioNumberFormatter::positionToString(59.6, false),
                              PositionRatioNumberFormatter::positionToString(3725, false)));
        wheelRow->layout()->addWidget(fmt);
        col.finish();
    }
};

// A grouped list with editing, deletion and two popovers. No data stands behind the rows, so
// removing them from the list is all that a deletion has to do.
class ListsPage : public ViewController {
public:
    ListsPage() { setTitle(tr("Lists")); }

protected:
    void viewDidLoad() override {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        m_list = new ListView(ListView::Style::Grouped, this);
        m_list->setSelectionMode(ListView::Selection::Multiple);
        QList<ListRow> presets;
        // The first element names std::tuple so that the compiler can deduce the element type; the
        // plain braces after it are then converted to that type. Scales has no detail, and the
        // empty QString keeps its place in the tuple.
        for (const auto& [title, detail, icon] : {std::tuple{tr("Basic 4/4"), tr("120 bpm"), Icon::Metronome},
                                                  {tr("Waltz"), tr("3/4"), Icon::MusicNote},
                                                  {tr("Clave"), tr("2-3"), Icon::Equalizer},
                                                  {tr("Long Tones"), tr("10 min"), Icon::Timer},
                                                  {tr("Scales"), QString(), Icon::Keyboard}})
            presets.append(ListRow{.title = title, .detail = detail, .picture = makeIcon(icon, colors::kText)});
        // Ticks Clave, index 2. This has to happen before the rows are handed to setSections
        // below.
        presets[2].accessory = Accessory::Check;
        m_list->setSections(
            {ListSection{.header = tr("Presets"), .rows = presets, .canDelete = true, .canMove = true},
             ListSection{.footer = tr("Switches stay put while a row reloads."),
                         .rows = {ListRow{.title = tr("Count-In"), .accessory = Accessory::Switch},
                                  ListRow{.title = tr("Sounds"), .accessory = Accessory::Disclosure}}}});
        connect(m_list, &ListView::deleteRequested, m_list,
                [this](const QList<ListIndex>& rows) { m_list->removeRows(rows); });
        l->addWidget(m_list, 1);
        setRightItems({BarItem::textButton(tr("Edit"), [this] { toggleEdit(); })});
        // The order matters: chooseFromList() and pickDuration() anchor their popovers to
        // positions 0 and 1, and saveShots clicks the same two.
        setToolbarItems({BarItem::button(Icon::List, tr("Choose from a list"), [this] { chooseFromList(); }),
                         BarItem::button(Icon::Timer, tr("Pick a duration"), [this] { pickDuration(); }),
                         BarItem::space(), BarItem::button(Icon::Delete, tr("Delete selected rows"), [this] {
                             // Takes whatever is selected at the time of the click and removes it
                             // without asking first.
                             m_list->removeRows(m_list->selectedRows());
                         })});
    }

private:
    void toggleEdit() {
        // Editing is flipped first because the new label is chosen from the state after the
        // change: Done while editing, Edit otherwise. The bar item is replaced as a whole, and its
        // callback leads back here for the next click.
        m_list->setEditing(!m_list->isEditing());
        setRightItems({BarItem::textButton(m_list->isEditing() ? tr("Done") : tr("Edit"), [this] { toggleEdit(); })});
    }
    void chooseFromList() {
        auto* c = new ListView;
        c->setDismissOnSelect(true);
        c->setRows({{.title = tr("Equal"), .accessory = Accessory::Check},
                    {.title = tr("Just Major"), .detail = tr("C")},
                    {.title = tr("Pythagorean")},
                    {.title = tr("Meantone"), .detail = tr("¼ comma")},
                    {.title = tr("Werckmeister III")}});
        // The rows have to be set before this line, since the height is computed from them. The
        // width is fixed at 300.
        c->setPreferredContentSize(QSize(300, int(c->contentHeight())));
        PopoverOptions o;
        o.anchor = navigation()->toolbar()->row()->buttonAt(0);
        Presentation::popover(c, o);
    }
    void pickDuration() {
        auto* input = new CustomDurationPickerInputView;
        input->picker()->setUseHours(true);
        input->picker()->setSecondsInterval(5);
        // 300 s opens the wheels at 5 minutes, again a multiple of the chosen 5 second step.
        input->picker()->setPickerTimeInSeconds(300);
        input->showAt(navigation()->toolbar()->row()->buttonAt(1));
    }
    ListView* m_list = nullptr;
};

// Starts the various kinds of presentation from the rows of one form. This form is filled once in
// viewDidLoad, without a builder, because none of its rows depends on a setting.
class PresentPage : public ViewController {
public:
    PresentPage() { setTitle(tr("Presentations")); }

protected:
    void viewDidLoad() override {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        auto* form = new Form(this);
        l->addWidget(form);
        // Row labels double as keys here. Handlers pass the same text to rowNamed() to find the
        // row they anchor to, and saveShots looks up rows by label as well, so a renamed label has
        // to be changed in all these places.
        form->section(tr("In-Window Presentations"))
            .button(tr("Alert"),
                    [this] {
                        auto* a = new Alert(tr("Delete Preset?"), tr("This cannot be undone."));
                        a->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
                        a->addAction(tr("Delete"), {}, ActionStyle::Destructive);
                        a->show(this);
                    })
            .button(tr("Alert With a Text Field"),
                    [this] {
                        auto* a = new Alert(tr("Rename"), tr("Enter a new name."));
                        a->addTextField(tr("Name"), tr("Practice"));
                        a->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
                        a->addAction(tr("Save"), {});
                        a->show(this);
                    })
            .button(tr("Action Sheet"),
                    [this, form] {
                        auto* s = new ActionSheet(tr("Recording"));
                        s->addAction(tr("Share"), {}, ActionStyle::Default, Icon::Share);
                        s->addAction(tr("Rename"), {}, ActionStyle::Default, Icon::Edit);
                        s->addAction(tr("Delete"), {}, ActionStyle::Destructive, Icon::Delete);
                        // The lookup happens at the time of the click and not while the chain is
                        // being built, when the row is still in the making.
                        s->show(form->rowNamed(tr("Action Sheet")));
                    })
            .button(tr("Tip Bubble"),
                    [form] {
                        Presentation::tip(tr("Tap the note name to change the key."), form->rowNamed(tr("Tip Bubble")));
                    })
            .button(tr("Nested Popover That Grows"),
                    [this, form] { nested(form->rowNamed(tr("Nested Popover That Grows"))); })
            .button(tr("Full Screen"),
                    [this] {
                        auto* vc = new ViewController;
                        auto* vl = new QVBoxLayout(vc);
                        auto* close = new Button(Icon::Close, tr("Close"), vc);
                        // The page covers the window, so it brings its own way out. The button is
                        // a child of vc, and vc is also the context, so the handler cannot outlive
                        // the page it dismisses.
                        QObject::connect(close, &QAbstractButton::clicked, vc, [vc] { vc->dismiss(); });
                        vl->addWidget(close, 0, Qt::AlignRight);
                        auto* big = new FitLabel(tr("A♯4"), vc);
                        big->setFont(Theme::font(FontRole::Hero));
                        vl->addWidget(big, 1);
                        Presentation::fullScreen(vc, this);
                    })
            .button(
                tr("Particle Burst"),
                [this] { ParticleBurst::start(window(), QPointF(window()->width() / 2.0, window()->height() / 2.0)); })
            .toggle(tr("Visible Touches"), Binding<bool>([this] { return bool(m_touches); },
                                                         [this](bool on) {
                                                             // The switch has no flag of its own: it counts as on
                                                             // while m_touches is not null. Deleting first means
                                                             // that setting it on twice still leaves one overlay,
                                                             // and deleting a null pointer does nothing.
                                                             // Switching off stores null again, so the getter
                                                             // reads false.
                                                             delete m_touches;
                                                             m_touches = on ? new VisibleTouches(window()) : nullptr;
                                                         }))
            .footer(tr("Popovers, alerts and tips are drawn inside the window; Esc closes the one on top."));
    }

private:
    // Builds a popover that can change its size while open and can open a second one on top of
    // itself. Both cases are tried from the two buttons inside it.
    void nested(QWidget* anchor) {
        auto* outer = new ViewController;
        auto* ol = new QVBoxLayout(outer);
        auto* grow = new Button(tr("Grow"), outer);
        auto* inner = new Button(tr("Open Another"), outer);
        auto* note = new QLabel(tr("The tab bar stays usable behind this popover."), outer);
        note->setWordWrap(true);
        ol->addWidget(note);
        ol->addWidget(grow);
        ol->addWidget(inner);
        outer->setPreferredContentSize(QSize(300, 180));
        // Adds to the present size, so the steps accumulate: 300 × 180 becomes 340 × 240 and then
        // 380 × 300.
        QObject::connect(grow, &QAbstractButton::clicked, outer,
                         [outer] { outer->setPreferredContentSize(outer->preferredContentSize() + QSize(40, 60)); });
        // The menu is anchored to a button that itself sits in a popover. The handler uses outer
        // as context, so it is dropped together with the popover.
        QObject::connect(inner, &QAbstractButton::clicked, outer, [inner] {
            auto* vc = new DropdownMenu;
            vc->addItem(tr("One"), {}, true);
            vc->addItem(tr("Two"), {});
            vc->popup(inner);
        });
        PopoverOptions o;
        o.anchor = anchor;
        for (auto* tab : window()->findChildren<GalleryTabs*>())
            for (int i = 0; i < tab->count(); ++i)
                o.passThrough.append(tab->tabButton(i));
        Presentation::popover(outer, o);
    }
    VisibleTouches* m_touches = nullptr;
};

class IconsPage : public ViewController {
public:
    IconsPage() { setTitle(tr("Icons")); }

protected:
    void viewDidLoad() override {
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(16, 16, 16, 16);
        int i = 0;
        for (Icon icon : allIcons()) {
            auto* b = new Button(icon, QString::fromLatin1(iconName(icon)), this);
            // Fills the grid row by row with twelve icons each: icon 25 goes to row 2, column 1.
            // The counter is needed because the loop runs over the icons themselves.
            grid->addWidget(b, i / 12, i % 12);
            ++i;
        }
        // After the loop i is the number of icons, so this row lies below the last one in use.
        // With 30 icons, rows 0 to 2 are filled and row 3 takes the spare height, which keeps the
        // buttons from spreading out.
        grid->setRowStretch(i / 12 + 1, 1);
    }
};

// Walks through the pages by clicking their real buttons and saves a picture after each step.
// Presentations are drawn inside the window, so grabbing the window catches them too. An open one
// is dismissed before the next step, or it would show up in the following picture.
void saveShots(QWidget* window, GalleryTabs* tabs, const QString& dir) {
    QDir().mkpath(dir);
    // The scale goes into the file name, so runs at different scales can share a folder:
    // menu-x1.png beside menu-x2.png. If the variable is not set, the tag is 1.
    const QString tag = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
    auto grab = [&](const QString& name) {
        // Lets pending layout and paint events run first; without it the picture could show the
        // state before the last click.
        QApplication::processEvents();
        window->grab().save(dir + QStringLiteral("/%1-x%2.png").arg(name, tag));
    };
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        grab(QStringLiteral("tab%1").arg(i));
    }
    tabs->setCurrentIndex(0);
    // The cast is not checked at run time. It holds because main() wraps each page in a
    // NavigationController before adding it as a tab.
    auto* nav = static_cast<NavigationController*>(tabs->controllerAt(0));
    nav->bar()->rightRow()->buttonAt(0)->click();
    grab(QStringLiteral("menu"));
    if (auto* p = Presentation::top(window)) p->dismiss(false);
    nav->toolbar()->row()->buttonAt(3)->click();
    grab(QStringLiteral("alert"));
    if (auto* p = Presentation::top(window)) p->dismiss(false);
    tabs->setCurrentIndex(1);
    for (auto* f : tabs->controllerAt(1)->findChildren<NumberField*>())
        f->showKeypad();
    grab(QStringLiteral("keypad"));
    if (auto* p = Presentation::top(window)) p->dismiss(false);

    tabs->setCurrentIndex(2);
    auto* lists = static_cast<NavigationController*>(tabs->controllerAt(2));
    lists->toolbar()->row()->buttonAt(0)->click();
    grab(QStringLiteral("choice"));
    if (auto* p = Presentation::top(window)) p->dismiss(false);
    lists->toolbar()->row()->buttonAt(1)->click();
    grab(QStringLiteral("duration"));
    if (auto* p = Presentation::top(window)) p->dismiss(false);
    // Comes last for this page because it leaves the list in editing mode, and nothing below
    // switches it back.
    lists->bar()->rightRow()->buttonAt(0)->click();
    grab(QStringLiteral("editing"));

    tabs->setCurrentIndex(3);
    auto* form = tabs->controllerAt(3)->findChild<Form*>();
    // Imitates a tap on a form row by sending it a left button release at its centre. sendEvent
    // delivers at once, so the handler has run when this returns, and the event may live on the
    // stack. The label must name an existing row, since the result of rowNamed is used directly.
    const auto tapRow = [&](const QString& label) {
        QWidget* row = form->rowNamed(label);
        const QPointF at(row->width() / 2.0, row->height() / 2.0);
        QMouseEvent release(QEvent::MouseButtonRelease, at, row->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(row, &release);
    };
    // Pairs a row label on the presentations page with the file name for its picture.
    const std::pair<const char*, const char*> shots[] = {{"Nested Popover That Grows", "nested"},
                                                         {"Action Sheet", "sheet"},
                                                         {"Tip Bubble", "tip"},
                                                         {"Alert With a Text Field", "textalert"},
                                                         {"Full Screen", "fullscreen"}};
    for (auto [label, name] : shots) {
        tapRow(QObject::tr(label));
        if (QString::fromLatin1(name) == QStringLiteral("nested")) {
            // The popover is fetched before the inner button is clicked, because afterwards the
            // menu would be on top. The picture then shows both levels.
            auto* top = Presentation::top(window);
            for (auto* b : top->content()->findChildren<Button*>())
                if (b->text() == QObject::tr("Open Another")) b->click();
        }
        grab(QString::fromLatin1(name));
        // Loops because the nested case leaves two presentations open. It ends only if dismiss()
        // takes the top one away before it returns.
        while (auto* p = Presentation::top(window))
            p->dismiss(false);
    }
}

}  // namespace

// Qt keeps the gesture recogniser behind touch scrolling for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:QScroller::grabGesture\n"; }

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The theme is installed after the application exists and before the first widget is built, so
    // the pages are created with it in place.
    Theme::install(app);
    auto* tabs = new GalleryTabs;
    tabs->setWindowTitle(QStringLiteral("Orvalta gallery"));
    // The order of the tabs is fixed by saveShots, which addresses Kit, Controls, Lists and
    // Popovers as 0 to 3. A new page goes at the end unless the numbers there are changed too.
    tabs->addTab(new NavigationController(new KitPage), Icon::Settings, QObject::tr("Kit"));
    tabs->addTab(new NavigationController(new ControlsPage), Icon::Tune, QObject::tr("Controls"));
    tabs->addTab(new NavigationController(new ListsPage), Icon::List, QObject::tr("Lists"));
    tabs->addTab(new NavigationController(new PresentPage), Icon::Layers, QObject::tr("Popovers"));
    tabs->addTab(new NavigationController(new IconsPage), Icon::Grid, QObject::tr("Icons"));
    QSize size(1024, 768);
    const QStringList args = app.arguments();
    // The second test makes sure that a value follows; an option given as the last argument is
    // ignored.
    if (int i = int(args.indexOf(QStringLiteral("--size"))); i >= 0 && i + 1 < args.size()) {
        const QStringList wh = args[i + 1].split(QLatin1Char('x'));
        // "800x600" splits into two parts and is used; a value such as "800" does not, and 1024 ×
        // 768 stays.
        if (wh.size() == 2) size = QSize(wh[0].toInt(), wh[1].toInt());
    }
    tabs->resize(size);
    tabs->show();
    if (int i = int(args.indexOf(QStringLiteral("--screenshots"))); i >= 0 && i + 1 < args.size()) {
        const QString dir = args[i + 1];
        // The timer fires once the event loop is running, which gives the window 100 ms to appear
        // and be laid out. tabs, size and dir are captured by value, because dir is gone by then,
        // its block having ended.
        QTimer::singleShot(100, &app, [tabs, size, dir] {
            saveShots(tabs, tabs, dir + QStringLiteral("/%1x%2").arg(size.width()).arg(size.height()));
            // The window is deleted while the application object still exists, as widgets require,
            // and before the event loop is told to stop.
            delete tabs;
            QApplication::quit();
        });
    }
    return app.exec();
}
