// The developer's gallery: every kit element and shared control on a few pages, for looking at them together at
// any window size and scale. `gallery --screenshots DIR` saves each page (and its popovers) as PNG and quits.

#include "ui/controls/Formatters.h"
#include "ui/controls/QuilButton.h"
#include "ui/controls/QuilSlider.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Animation.h"
#include "ui/kit/BarView.h"
#include "ui/kit/Button.h"
#include "ui/kit/DropdownMenu.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/Form.h"
#include "ui/kit/Gestures.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/PageDots.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/TabBarController.h"
#include "ui/kit/Theme.h"
#include "ui/kit/WheelPicker.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

using namespace ov::ui;

namespace {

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
};

DemoSettings g_settings;

QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(Theme::font(FontRole::Caption, 0, QFont::DemiBold));
    l->setStyleSheet(QStringLiteral("color: #999999;"));
    return l;
}

/// A page that shows a gesture surface and what it recognised.
class GesturePad : public QWidget {
public:
    explicit GesturePad(QWidget* parent) : QWidget(parent) {
        setMinimumSize(240, 160);
        auto* tap = new TapGesture(this, 1);
        auto* doubleTap = new TapGesture(this, 2);
        tap->requireFailureOf(doubleTap);
        auto* hold = new LongPressGesture(this);
        auto* pan = new PanGesture(this);
        auto* pinch = new PinchGesture(this);
        pinch->recognizeSimultaneouslyWith(pan);
        tap->handler = [this](Gesture&) { show(tr("tap")); };
        doubleTap->handler = [this](Gesture&) { show(tr("double tap")); };
        hold->handler = [this](Gesture& g) {
            if (g.state() == Gesture::State::Began) show(tr("long press"));
        };
        pan->handler = [this, pan](Gesture& g) {
            m_dot = g.position();
            show(tr("pan %1, %2 px/s").arg(int(pan->velocity().x())).arg(int(pan->velocity().y())));
        };
        pinch->handler = [this, pinch](Gesture&) { show(tr("pinch × %1").arg(pinch->scale(), 0, 'f', 2)); };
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
        flash.setAlphaF(float(0.35 * m_pulse.value()));
        p.setBrush(flash);
        p.drawRoundedRect(QRectF(rect()), metrics::kRadius, metrics::kRadius);
        p.setPen(colors::kCaption);
        p.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignTop | Qt::AlignLeft,
                   tr("Tap, double tap, hold (right click), drag, pinch (Ctrl + wheel)"));
        p.setPen(colors::kText);
        p.setFont(Theme::font(FontRole::Title));
        p.drawText(rect(), Qt::AlignCenter, m_text);
        if (!m_dot.isNull()) {
            p.setBrush(colors::kAccent);
            p.setPen(Qt::NoPen);
            p.drawEllipse(m_dot, 8, 8);
        }
    }

private:
    void show(const QString& text) {
        m_text = text;
        m_pulse.trigger();
        update();
    }
    QString m_text;
    QPointF m_dot;
    Pulse m_pulse;
};

class KitPage : public ViewController {
public:
    KitPage() { setTitle(tr("Kit")); }

protected:
    void viewDidLoad() override {
        setRightItems({BarItem::button(Icon::More, tr("Menu"), [this] { openMenu(); })});
        setToolbarItems(
            {BarItem::button(Icon::Info, tr("Show a tip"),
                             [this] { Presentation::tip(tr("Tips appear here and go by themselves."), this, 4); }),
             BarItem::space(), BarItem::button(Icon::Delete, tr("Ask before deleting"), [this] { askDelete(); }),
             BarItem::button(Icon::Edit, tr("Rename"), [this] { rename(); })});
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_form = new Form(this);
        layout->addWidget(m_form);
        m_form->setBuilder([this](Form& form) { build(form); });
    }

private:
    void build(Form& form) {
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
        form.section(tr("Temperament"))
            .check(tr("Equal"), g_settings.temperament, 0)
            .check(tr("Just"), g_settings.temperament, 1)
            .check(tr("Pythagorean"), g_settings.temperament, 2);
        form.section(tr("Rows That Come and Go"))
            .toggle(tr("Advanced"), g_settings.advanced)
            .onChange([this] { m_form->rebuild(); })
            .button(
                tr("Reset Advanced Options"), [] {}, ActionStyle::Destructive)
            .visibleWhen([] { return g_settings.advanced; })
            .widget(new GesturePad(nullptr));
    }
    void openMenu() {
        auto* menu = new DropdownMenu;
        menu->addItem(tr("Every Launch"), {}, true, Icon::Refresh);
        menu->addItem(tr("Once a Day"), {}, false, Icon::Calendar);
        DropdownMenu::Item drawn;
        drawn.text = tr("Drawn Picture");
        drawn.picture = [](QPainter& p, const QRectF& r) {
            p.setPen(Qt::NoPen);
            p.setBrush(colors::kAccent);
            p.drawEllipse(r.adjusted(4, 4, -4, -4));
        };
        menu->addItem(std::move(drawn));
        menu->addItem(tr("Never"), {}, false, Icon::Close);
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
        a->addAction(tr("Save"), [a_ = QPointer<Alert>(a)] {
            if (a_) g_settings.name = a_->textAt().toStdString();
        });
        a->show(this);
    }
    Form* m_form = nullptr;
};

class ControlsPage : public ViewController {
public:
    ControlsPage() { setTitle(tr("Controls")); }

protected:
    void viewDidLoad() override {
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(16, 16, 16, 16);
        grid->setSpacing(8);
        int row = 0;
        grid->addWidget(caption(tr("QUILSLIDER"), this), row++, 0, 1, 6);
        auto* pan = new QuilSlider(this);
        pan->setMinimumValue(-50);
        pan->setMaximumValue(50);
        pan->setValue(0);
        pan->setLabel(tr("Pan"));
        pan->showSign = true;
        pan->magneticDefault = true;
        pan->doubleTapDefault = true;
        grid->addWidget(pan, row, 0, 1, 3);
        auto* level = new QuilSlider(this);
        level->setDbScale(true, 6);
        level->setMinimumValue(-90);
        level->setMaximumValue(6);
        level->setValue(-12);
        level->setLabel(tr("Level"));
        level->setUnits(tr("dB"));
        grid->addWidget(level, row++, 3, 1, 3);
        auto* pos = new QuilSlider(this);
        pos->setMaximumValue(300);
        pos->setValue(125);
        pos->integerDisplay = false;
        pos->minSecLabel = true;
        pos->lineMode = true;
        pos->setLabel(tr("Position"));
        grid->addWidget(pos, row++, 0, 1, 3);

        grid->addWidget(caption(tr("QUILBUTTON STYLES 0–12"), this), row++, 0, 1, 6);
        for (int s = 0; s <= 12; ++s) {
            auto* b = new QuilButton(QString::number(s), this);
            b->setButtonStyle(s);
            b->setFixedSize(88, 48);
            b->setSelected(s % 4 == 1);
            b->setToolTip(tr("Style %1").arg(s));
            grid->addWidget(b, row + s / 7, s % 7);
        }
        row += 2;
        grid->addWidget(caption(tr("SEGMENTS, PAGE DOTS, FIT LABEL, NUMBER FIELD, WHEEL PICKER"), this), row++, 0, 1,
                        6);
        auto* seg = new SegmentedControl({tr("Low"), tr("Medium"), tr("High")}, this);
        grid->addWidget(seg, row, 0, 1, 3);
        auto* dots = new PageDots(this);
        dots->setCount(5);
        dots->setCurrent(2);
        grid->addWidget(dots, row, 3);
        auto* field = new NumberField(this);
        field->setDecimals(1);
        field->setValue(440);
        field->setAccessibleName(tr("Concert A"));
        field->setFixedWidth(112);
        grid->addWidget(field, row, 4);
        auto* keypad = new Button(Icon::Keyboard, tr("Keypad"), this);
        connect(keypad, &QAbstractButton::clicked, field, [field] { field->showKeypad(); });
        grid->addWidget(keypad, row++, 5);
        auto* fit = new FitLabel(tr("A♯4 +3 ¢ — a long label that shrinks to fit"), this);
        fit->setFont(Theme::font(FontRole::Hero, metrics::kHeroCompact));
        fit->setMinimumScale(0.3);
        grid->addWidget(fit, row++, 0, 1, 6);
        auto* wheel = new WheelPicker(this);
        QStringList h, m;
        for (int i = 0; i < 24; ++i)
            h << QString::number(i);
        for (int i = 0; i < 60; ++i)
            m << QString::number(i);
        wheel->setColumns({h, m, m}, {tr("hour"), tr("min"), tr("sec")});
        wheel->selectRow(1, 2);
        wheel->selectRow(2, 5);
        grid->addWidget(wheel, row, 0, 1, 3);
        auto* fmt = new QLabel(this);
        fmt->setText(tr("Formatters: %1 · %2 · %3 · %4")
                         .arg(DurationRatioNumberFormatter::durationToString(3725, false, true),
                              DurationRatioNumberFormatter::durationToString(2.5),
                              PositionRatioNumberFormatter::positionToString(59.6, false),
                              PositionRatioNumberFormatter::positionToString(3725, false)));
        fmt->setWordWrap(true);
        grid->addWidget(fmt, row++, 3, 1, 3);
        grid->setRowStretch(row, 1);
    }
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
            grid->addWidget(b, i / 12, i % 12);
            ++i;
        }
        grid->setRowStretch(i / 12 + 1, 1);
    }
};

void saveShots(QWidget* window, TabBarController* tabs, const QString& dir) {
    QDir().mkpath(dir);
    const QString tag = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
    auto grab = [&](const QString& name) {
        QApplication::processEvents();
        window->grab().save(dir + QStringLiteral("/%1-x%2.png").arg(name, tag));
    };
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        grab(QStringLiteral("tab%1").arg(i));
    }
    tabs->setCurrentIndex(0);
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
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Theme::install(app);
    auto* tabs = new TabBarController;
    tabs->setWindowTitle(QStringLiteral("Orvalta gallery"));
    tabs->addTab(new NavigationController(new KitPage), Icon::Settings, QObject::tr("Kit"));
    tabs->addTab(new NavigationController(new ControlsPage), Icon::Tune, QObject::tr("Controls"));
    tabs->addTab(new NavigationController(new IconsPage), Icon::Grid, QObject::tr("Icons"));
    QSize size(1024, 768);
    const QStringList args = app.arguments();
    if (int i = int(args.indexOf(QStringLiteral("--size"))); i >= 0 && i + 1 < args.size()) {
        const QStringList wh = args[i + 1].split(QLatin1Char('x'));
        if (wh.size() == 2) size = QSize(wh[0].toInt(), wh[1].toInt());
    }
    tabs->resize(size);
    tabs->show();
    if (int i = int(args.indexOf(QStringLiteral("--screenshots"))); i >= 0 && i + 1 < args.size()) {
        const QString dir = args[i + 1];
        QTimer::singleShot(100, [&] {
            saveShots(tabs, tabs, dir + QStringLiteral("/%1x%2").arg(size.width()).arg(size.height()));
            delete tabs;
            app.quit();
        });
    }
    return app.exec();
}
