/*
 * Sets up the application's look: install() loads the font files, sets the palette and default
 * font, and puts two event filters on the application. One filter gives stock widgets their style
 * sheets as they are polished; the other records in a file-wide flag whether a navigation key or
 * the pointer acted last. showsFocus() reads that flag, so rings depend on the filter being
 * installed. font() loads the files itself when needed, so it can be called before install(), once
 * the application object exists.
 */
#include "ui/kit/Theme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>

namespace ov::ui {

namespace {

struct FontFiles {
    const char* path;
};

// The result of loading is not looked at: when a file is missing, Qt picks a substitute for its
// family.
constexpr FontFiles kFontFiles[] = {
    {"/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf"},
    {"/usr/share/fonts/truetype/open-sans/OpenSans-Semibold.ttf"},
    {"/usr/share/fonts/truetype/open-sans/OpenSans-Bold.ttf"},
    {"/usr/share/fonts/truetype/open-sans/OpenSans-Light.ttf"},
    {"/usr/share/fonts/truetype/noto/NotoMusic-Regular.ttf"},
    {"/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"},
    {"/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"},
};

// QFont looks fonts up by family name, not by path, so these must match the names stored inside
// the font files.
const QString kSans = QStringLiteral("Open Sans");
const QString kMusic = QStringLiteral("Noto Music");
const QString kIcons = QStringLiteral("Material Icons");
const QString kCjk = QStringLiteral("Droid Sans Fallback");

bool g_fontsLoaded = false;
// Starts false, so focus given at start-up draws no ring until a navigation key is pressed.
bool g_keyboardFocus = false;

/// Remembers whether the keyboard or the pointer moved the focus last.
class FocusVisibility : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::KeyPress: {
                const int key = static_cast<QKeyEvent*>(e)->key();
                // Application filters run before the widget gets the key, so the flag is already
                // set when the focus moves. Other keys leave it as it was: typing in a field that
                // was clicked brings up no ring.
                if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Up || key == Qt::Key_Down ||
                    key == Qt::Key_Left || key == Qt::Key_Right)
                    g_keyboardFocus = true;
                break;
            }
            case QEvent::MouseButtonPress:
            case QEvent::TouchBegin:
                g_keyboardFocus = false;
                break;
            default:
                break;
        }
        // The filter only watches; returning true would swallow the key or click.
        return false;
    }
};

void loadFonts() {
    // Each call of font() comes through here, so the flag keeps the files from being registered
    // again.
    if (g_fontsLoaded) return;
    g_fontsLoaded = true;
    for (const auto& file : kFontFiles)
        QFontDatabase::addApplicationFont(QString::fromLatin1(file.path));
    QFont::insertSubstitutions(kSans, {kCjk});
}

// The stock widgets that screens embed, in the program's look; the kit's own widgets paint themselves.
constexpr char kToolTipSheet[] =
    "QToolTip, QLabel { color: #e6e6e6; background: #333333; border: 1px solid #555555; border-radius: 4px; "
    "padding: 4px; }";
// The add-line and sub-line parts are the arrow buttons; without a size they leave the whole track
// to the handle.
constexpr char kScrollBarSheet[] = R"(
QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }
QScrollBar::handle:vertical { background: rgba(255,255,255,60); border-radius: 4px; min-height: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }
QScrollBar:horizontal { background: transparent; height: 8px; margin: 0; }
QScrollBar::handle:horizontal { background: rgba(255,255,255,60); border-radius: 4px; min-width: 32px; }
)";
constexpr char kLineEditSheet[] = R"(
QLineEdit { background: #262626; color: #e6e6e6; border: 1px solid #404040; border-radius: 8px; padding: 4px 8px;
            min-height: 32px; selection-background-color: #5577aa; }
QLineEdit:focus { border: 2px solid #80b3ff; }
)";
// Dynamic property that marks a widget as handled, since a widget can be polished more than once.
constexpr char kStyledProperty[] = "ovStockLook";

/// Gives each stock widget its sheet as it is first polished. A sheet set on the whole application would make
/// every widget of every page carry style-sheet rules of its own (about 20 MB once all pages are built), though
/// it styles only these few; a sheet set on a widget reaches only it and its children.
class StockLook : public QObject {
protected:
    bool eventFilter(QObject* object, QEvent* e) override {
        // This filter sees the events of all objects in the application, so the plain type
        // comparison comes first and the property lookup last. The widget test also makes the
        // static_cast below valid.
        if (e->type() != QEvent::Polish || !object->isWidgetType() || object->property(kStyledProperty).isValid())
            return false;
        auto* w = static_cast<QWidget*>(object);
        if (!w->styleSheet().isEmpty()) return false;  // a screen that styles a widget itself keeps its look
        // The tool-tip label's class is private to Qt, so it can only be matched by its class
        // name.
        if (qobject_cast<QScrollBar*>(w))
            styled(w, kScrollBarSheet);
        else if (qobject_cast<QLineEdit*>(w))
            styled(w, kLineEditSheet);
        else if (w->inherits("QTipLabel"))
            styled(w, kToolTipSheet);
        else if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
            clearFrame(area);
        return false;
    }

private:
    static void styled(QWidget* w, const char* sheet) {
        // The mark goes on before the sheet, so a polish event raised while the sheet is applied
        // finds the widget already handled.
        w->setProperty(kStyledProperty, true);
        w->setStyleSheet(QString::fromLatin1(sheet));
    }
    /// A scroll area shows what it scrolls on the page or card beneath it, with no frame of its own.
    static void clearFrame(QAbstractScrollArea* area) {
        area->setProperty(kStyledProperty, true);
        area->setFrameShape(QFrame::NoFrame);
        area->setAutoFillBackground(false);
        // The viewport is a child widget with a background of its own, so clearing the area alone
        // would still leave a filled rectangle.
        area->viewport()->setAutoFillBackground(false);
    }
};

}  // namespace

void Theme::install(QApplication& app) {
    loadFonts();
    QPalette p;
    p.setColor(QPalette::Window, colors::kPage);
    p.setColor(QPalette::Base, colors::kCard);
    p.setColor(QPalette::AlternateBase, colors::kCard.lighter(115));
    p.setColor(QPalette::Button, colors::kCard);
    p.setColor(QPalette::WindowText, colors::kText);
    p.setColor(QPalette::Text, colors::kText);
    p.setColor(QPalette::ButtonText, colors::kText);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::PlaceholderText, colors::kCaption);
    p.setColor(QPalette::Highlight, colors::kAccent.darker(160));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, colors::kPopover);
    p.setColor(QPalette::ToolTipText, colors::kText);
    p.setColor(QPalette::Link, colors::kAccent);
    // setColor without a group sets the role in all groups, so the disabled shades must come after
    // the general ones or be overwritten. darker(150) divides the brightness by 1.5: the caption
    // grey of 0.6 becomes 0.4.
    p.setColor(QPalette::Disabled, QPalette::Text, colors::kCaption.darker(150));
    p.setColor(QPalette::Disabled, QPalette::WindowText, colors::kCaption.darker(150));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, colors::kCaption.darker(150));
    app.setPalette(p);
    app.setFont(font(FontRole::Body));
    // The application keeps only a pointer to a filter, so both are static and outlive this call.
    static FocusVisibility focusVisibility;
    app.installEventFilter(&focusVisibility);
    static StockLook stockLook;
    app.installEventFilter(&stockLook);
}

// A pixelSize of zero or less selects the role's own size; a positive one overrides it for any
// role.
QFont Theme::font(FontRole role, double pixelSize, int weight) {
    loadFonts();
    QFont f;
    switch (role) {
        case FontRole::Music:
            f = QFont(kMusic);
            break;
        case FontRole::Icon:
            f = QFont(kIcons);
            break;
        default:
            f = QFont(kSans);
            // Characters that the first family lacks are taken from the second.
            f.setFamilies({kSans, kCjk});
            break;
    }
    double size = pixelSize;
    if (size <= 0) {
        switch (role) {
            case FontRole::Caption:
                size = metrics::kCaptionSize;
                break;
            case FontRole::Title:
                size = metrics::kTitleSize;
                break;
            case FontRole::Hero:
                size = metrics::kHeroRegular;
                break;
            case FontRole::Icon:
                size = 24;
                break;
            default:
                size = metrics::kBodySize;
                break;
        }
    }
    // Rounds to the nearest pixel, 14.5 to 15 and 14.4 to 14. The lower bound is there because Qt
    // rejects a pixel size of zero: 0.3 would round to 0 and becomes 1.
    f.setPixelSize(std::max(1, int(size + 0.5)));
    // Normal is also the default argument, so a title asked for in Normal comes out DemiBold as
    // well.
    if (role == FontRole::Title && weight == QFont::Normal) weight = QFont::DemiBold;
    f.setWeight(QFont::Weight(weight));
    return f;
}

QString Theme::musicFamily() { return kMusic; }
QString Theme::iconFamily() { return kIcons; }

void Theme::paintFocusRing(QPainter& painter, const QRectF& rect, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colors::kAccent, metrics::kFocusRing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path; moving the path in by half the pen, 1 px for a 2 px ring,
    // keeps the whole stroke inside the rectangle.
    const double inset = metrics::kFocusRing / 2.0;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

bool Theme::showsFocus(const QWidget* widget) { return g_keyboardFocus && widget->hasFocus(); }

bool Theme::passesWheelOn(const QWidget* widget) {
    const QWidget* focus = QApplication::focusWidget();
    // Focus on a part inside the control, such as an embedded editor, counts as focus on the
    // control.
    if (focus && (focus == widget || widget->isAncestorOf(focus))) return false;
    // The nearest scroll area decides alone, by its vertical range; areas further out are not
    // asked. The walk ends at the window, so a separate window never defers to an area in its
    // parent window.
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        // A form that fits its view has nothing to scroll: the wheel turns the control under the pointer.
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(w))
            return area->verticalScrollBar()->maximum() > area->verticalScrollBar()->minimum();
        if (w->isWindow()) break;
    }
    return false;
}

void Theme::setTextColor(QWidget* widget, const QColor& color) {
    // Works on a copy of the widget's palette, so its other roles stay. Labels draw with
    // WindowText and editors with Text, hence both.
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    widget->setPalette(p);
}

QColor Theme::stateOverlay(bool hovered, bool pressed) {
    // Pressed comes first because a pressed control is usually hovered too.
    if (pressed) return colors::kPressed;
    if (hovered) return colors::kHover;
    return Qt::transparent;
}

}  // namespace ov::ui
