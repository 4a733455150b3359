/*
 * Turns an `Icon` value into a picture, either a character of the icon font or a filled SVG
 * drawing. The `kIcons` table holds the source for each value; `def` searches it, and `paintIcon`
 * draws what it finds into a square. `makeIcon` wraps the same route in a `QIcon` through
 * `FontIconEngine`, which picks a colour from the widget state and then calls `paintIcon`. Drawn
 * icons share a static cache of SVG renderers that has no lock, so painting has to stay on one
 * thread.
 */
#include "ui/kit/Icons.h"

#include "ui/kit/Theme.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <memory>
#include <unordered_map>

namespace ov::ui {

namespace {

// One row of the icon table. `paintIcon` tests `glyph` first, so a row that had both sources would
// show the font character; a row with neither paints nothing.
struct IconDef {
    Icon icon;
    // Also half of the renderer cache's key, so two drawn icons with the same name would share one
    // drawing.
    const char* name;
    // Drawn as a single `QChar`, so only code points up to 0xffff fit.
    char16_t glyph;       // code point in the icon font, or 0
    // Goes into an attribute in single quotes, so the path data must not contain an apostrophe.
    const char* svgPath;  // path data on a 24 × 24 grid, filled, or null
};

// Drawn icons: filled shapes on the icon font's 24-unit grid with its 2-unit stroke weight.
constexpr const char* kMetronomeSvg =
    "M10 2h4l5.2 19.2A1.5 1.5 0 0 1 17.8 23H6.2a1.5 1.5 0 0 1-1.4-1.8L10 2zm1.55 2L9.1 13h5.8l-2.45-9h-.9z"
    "M8.56 15l-1.63 6h10.14l-1.63-6H8.56zM13 14.2l6.3-8.9 1.6 1.15-6.3 8.9z";
constexpr const char* kTuningPegSvg =
    "M12 1a5 5 0 0 1 5 5c0 1.9-1.05 3.55-2.6 4.4L14 11v3h2v2h-2v2h2v2h-2v3h-4V11l-.4-.6A5 5 0 0 1 12 1zm0 2a3 3 0 "
    "1 0 0 6 3 3 0 0 0 0-6z";
// The first circle has radius 10 and the second radius 8. With the even-odd fill the inner one
// cuts a hole, which leaves a ring of 2 units; the eyes and the mouth lie inside that hole and are
// filled again.
constexpr const char* kFaceSmileSvg =
    "M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20zm0 2a8 8 0 1 0 0 16 8 8 0 0 0 0-16zM8.5 8a1.5 1.5 0 1 1 0 3 1.5 1.5 0 0 1 "
    "0-3zm7 0a1.5 1.5 0 1 1 0 3 1.5 1.5 0 0 1 0-3zM7.1 13.5h1.9a3.2 3.2 0 0 0 6 0h1.9a5.1 5.1 0 0 1-9.8 0z";
// The ring and the eyes repeat the smiling face's path; only the last subpath, the mouth, differs.
constexpr const char* kFaceThinkingSvg =
    "M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20zm0 2a8 8 0 1 0 0 16 8 8 0 0 0 0-16zM8.5 8a1.5 1.5 0 1 1 0 3 1.5 1.5 0 0 1 "
    "0-3zm7 0a1.5 1.5 0 1 1 0 3 1.5 1.5 0 0 1 0-3zM9 14.5l6-1.2.4 1.95-6 1.2z";
constexpr const char* kHandSvg =
    "M10 2.5a1.5 1.5 0 0 1 3 0V10h1V4a1.5 1.5 0 0 1 3 0v6h1V6.5a1.5 1.5 0 0 1 3 0V15a8 8 0 0 1-8 8h-.6a7 7 0 0 "
    "1-5.3-2.4L2.3 14.9a1.5 1.5 0 0 1 2.2-2L7 15V5a1.5 1.5 0 0 1 3 0v5h0V2.5z";

// Rings around a centre: the target tuner.
constexpr const char* kTargetSvg =
    "M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20zm0 2a8 8 0 1 0 0 16 8 8 0 0 0 0-16zm0 2a6 6 0 1 1 0 12 6 6 0 0 1 0-12zm0 "
    "2a4 4 0 1 0 0 8 4 4 0 0 0 0-8zm0 2a2 2 0 1 1 0 4 2 2 0 0 1 0-4z";

// A wheel with its rim, hub and spokes: the tone wheel.
constexpr const char* kToneWheelSvg =
    "M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20zm0 2a8 8 0 1 0 0 16 8 8 0 0 0 0-16zM12 9.5a2.5 2.5 0 1 1 0 5 2.5 2.5 0 0 "
    "1 0-5z"
    "M13 9.5L13 4L11 4L11 9.5zM14.67 11.62L19.43 8.87L18.43 7.13L13.67 9.88zM13.67 14.12L18.43 16.87L19.43 15.13L14.67 "
    "12.38zM11 14.5L11 20L13 20L13 14.5zM9.33 12.38L4.57 15.13L5.57 16.87L10.33 14.12zM10.33 9.88L5.57 7.13L4.57 "
    "8.87L9.33 11.62z";
// A note with the accent wedge above it.
constexpr const char* kAccentSvg =
    "M4.5 1.5L16.5 5 4.5 8.5V6.6L10.9 5 4.5 3.4zM14 16.5a3.5 3 0 1 1 0 6 3.5 3 0 0 1 0-6zM17.5 9.5h2v10h-2z";

// A count-in: three beats growing towards the start.
constexpr const char* kCountInSvg =
    "M1 12a1.75 1.75 0 1 0 3.5 0 1.75 1.75 0 1 0-3.5 0zM6.25 12a2.25 2.25 0 1 0 4.5 0 2.25 2.25 0 1 0-4.5 0z"
    "M12.5 12a2.75 2.75 0 1 0 5.5 0 2.75 2.75 0 1 0-5.5 0zM19 6.5L24 12 19 17.5z";

// `None` must stay first, because `def` falls back to entry 0. The order of the rest is free,
// since rows are found by their `icon` value and not by their position.
constexpr IconDef kIcons[] = {
    {Icon::None, "none", 0, nullptr},
    {Icon::Play, "play", 0xe037, nullptr},
    {Icon::Pause, "pause", 0xe034, nullptr},
    {Icon::Stop, "stop", 0xe047, nullptr},
    {Icon::Record, "record", 0xe061, nullptr},
    {Icon::Add, "add", 0xe145, nullptr},
    {Icon::Remove, "remove", 0xe15b, nullptr},
    {Icon::Close, "close", 0xe5cd, nullptr},
    {Icon::Back, "back", 0xe5cb, nullptr},
    {Icon::Forward, "forward", 0xe5cc, nullptr},
    {Icon::Check, "check", 0xe5ca, nullptr},
    {Icon::Settings, "settings", 0xe8b8, nullptr},
    {Icon::Menu, "menu", 0xe5d2, nullptr},
    {Icon::More, "more", 0xe5d3, nullptr},
    {Icon::Edit, "edit", 0xe3c9, nullptr},
    {Icon::Delete, "delete", 0xe872, nullptr},
    {Icon::DragHandle, "drag handle", 0xe25d, nullptr},
    {Icon::Mic, "microphone", 0xe029, nullptr},
    {Icon::Videocam, "video camera", 0xe04b, nullptr},
    {Icon::Volume, "volume", 0xe050, nullptr},
    {Icon::Tune, "tune", 0xe429, nullptr},
    {Icon::Timer, "timer", 0xe425, nullptr},
    {Icon::Info, "info", 0xe88e, nullptr},
    {Icon::Help, "help", 0xe887, nullptr},
    {Icon::Search, "search", 0xe8b6, nullptr},
    {Icon::Share, "share", 0xe80d, nullptr},
    {Icon::Folder, "folder", 0xe2c7, nullptr},
    {Icon::MusicNote, "music note", 0xe405, nullptr},
    {Icon::Waveform, "waveform", 0xe1b8, nullptr},
    {Icon::Keyboard, "keyboard", 0xe312, nullptr},
    {Icon::ExpandMore, "expand more", 0xe5cf, nullptr},
    {Icon::ExpandLess, "expand less", 0xe5ce, nullptr},
    {Icon::Refresh, "refresh", 0xe5d5, nullptr},
    {Icon::Undo, "undo", 0xe166, nullptr},
    {Icon::Redo, "redo", 0xe15a, nullptr},
    {Icon::Lock, "lock", 0xe897, nullptr},
    {Icon::Visibility, "visibility", 0xe8f4, nullptr},
    {Icon::Headphones, "headphones", 0xe310, nullptr},
    {Icon::Star, "star", 0xe838, nullptr},
    {Icon::History, "history", 0xe889, nullptr},
    {Icon::Calendar, "calendar", 0xe878, nullptr},
    {Icon::List, "list", 0xe896, nullptr},
    {Icon::Grid, "grid", 0xe5c3, nullptr},
    {Icon::Swap, "swap", 0xe8d4, nullptr},
    {Icon::Shuffle, "shuffle", 0xe043, nullptr},
    {Icon::Repeat, "repeat", 0xe040, nullptr},
    {Icon::SkipNext, "skip next", 0xe044, nullptr},
    {Icon::SkipPrevious, "skip previous", 0xe045, nullptr},
    {Icon::DropDown, "drop down", 0xe5c5, nullptr},
    {Icon::Backspace, "backspace", 0xe14a, nullptr},
    {Icon::KeyboardHide, "hide keyboard", 0xe31a, nullptr},
    {Icon::Layers, "layers", 0xe53b, nullptr},
    {Icon::Equalizer, "equalizer", 0xe01d, nullptr},
    {Icon::Library, "library", 0xe030, nullptr},
    {Icon::CountIn, "count-in", 0, kCountInSvg},
    {Icon::FlashOn, "flash on", 0xe3e7, nullptr},
    {Icon::FlashOff, "flash off", 0xe3e6, nullptr},
    {Icon::SwitchCamera, "switch camera", 0xe41e, nullptr},
    {Icon::Metronome, "metronome", 0, kMetronomeSvg},
    {Icon::TuningPeg, "tuning peg", 0, kTuningPegSvg},
    {Icon::FaceSmile, "smiling face", 0, kFaceSmileSvg},
    {Icon::FaceThinking, "thinking face", 0, kFaceThinkingSvg},
    {Icon::Hand, "hand", 0, kHandSvg},
    {Icon::Accent, "accent", 0, kAccentSvg},
    {Icon::Target, "target", 0, kTargetSvg},
    {Icon::ToneWheel, "tone wheel", 0, kToneWheelSvg},
};

// A linear search over a short constant table. The reference points into static storage, so it
// stays valid for the whole run.
const IconDef& def(Icon icon) {
    for (const auto& d : kIcons)
        if (d.icon == icon) return d;
    // A value without a row becomes `None`: `paintIcon` then draws nothing and `iconName` returns
    // "none".
    return kIcons[0];
}

// The cache owns the renderer and drops none of them, so the pointer stays good after later
// insertions: a rehash moves the map's entries, not the renderers they point to. `d.svgPath` must
// be set, which `paintIcon` checks before it calls.
QSvgRenderer* rendererFor(const IconDef& d, const QColor& color) {
    // One renderer per icon and colour: the drawings are tiny and the colours few.
    static std::unordered_map<QString, std::unique_ptr<QSvgRenderer>> cache;
    // The key is the name followed by the colour with its alpha, such as "hand#ff102030". Alpha
    // has to be part of it because the opacity is written into the SVG text.
    const QString key = QString::fromLatin1(d.name) + color.name(QColor::HexArgb);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second.get();
    // `HexRgb` leaves out alpha, so it travels separately as `fill-opacity`. A plain `%2` formats
    // the number with a decimal point in every locale, as SVG requires. The even-odd rule is what
    // makes inner shapes into holes.
    const QString svg = QStringLiteral(
                            "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path fill='%1' "
                            "fill-opacity='%2' fill-rule='evenodd' d='%3'/></svg>")
                            .arg(color.name(QColor::HexRgb))
                            .arg(color.alphaF())
                            .arg(QString::fromLatin1(d.svgPath));
    auto& r = cache[key];
    r = std::make_unique<QSvgRenderer>(svg.toUtf8());
    return r.get();
}

// Despite its name it serves drawn icons too, since it paints through `paintIcon`. It keeps no
// pixmaps: each request draws afresh at the size asked for.
class FontIconEngine final : public QIconEngine {
public:
    FontIconEngine(Icon icon, QColor color) : m_icon(icon), m_color(color) {}
    // Disabled comes first and ignores the icon's own colour. The accent for a checked state
    // applies only when no colour was given; an icon with an explicit colour keeps it when
    // checked.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        QColor c = m_color.isValid() ? m_color : colors::kText;
        if (mode == QIcon::Disabled)
            c = colors::kCaption.darker(140);
        else if (state == QIcon::On && !m_color.isValid())
            c = colors::kAccent;
        paintIcon(*painter, m_icon, rect, c);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        // A new `QPixmap` has undefined contents, so without this the area around the icon would
        // show garbage.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    // Draws at device resolution and then marks the ratio. A 24 × 24 request at scale 2 gives 48 ×
    // 48 pixels that still cover 24 × 24 logical units.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap pm = pixmap(size * scale, mode, state);
        pm.setDevicePixelRatio(scale);
        return pm;
    }
    // `QIcon` calls this when a shared icon is detached, and owns the result. The icon and its
    // colour are the engine's whole state.
    QIconEngine* clone() const override { return new FontIconEngine(m_icon, m_color); }

private:
    Icon m_icon;
    // An invalid colour means that `paint` chooses one from the widget state.
    QColor m_color;
};

}  // namespace

// `None` gives a null `QIcon`, so callers can test `isNull()`; an icon with an engine here would
// not count as null. The `QIcon` takes ownership of the engine.
QIcon makeIcon(Icon icon, const QColor& color) {
    if (icon == Icon::None) return {};
    return QIcon(new FontIconEngine(icon, color));
}

void paintIcon(QPainter& painter, Icon icon, const QRectF& rect, const QColor& color) {
    const IconDef& d = def(icon);
    // The icon keeps to a square in the middle. A rectangle of 40 × 24 at the origin gives side 24
    // and a box from (8, 0).
    const double side = std::min(rect.width(), rect.height());
    const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    // Font, pen and render hints change below; callers such as the list's `paintRow` go on using
    // the same painter, so they are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (d.glyph) {
        // The side of the box is the font size, so the character grows with the rectangle.
        QFont f = Theme::font(FontRole::Icon, side);
        painter.setFont(f);
        painter.setPen(color);
        painter.drawText(box, Qt::AlignCenter, QString(QChar(d.glyph)));
    } else if (d.svgPath) {
        // The drawing's view box and `box` are both square, so nothing is stretched.
        rendererFor(d, color)->render(&painter, box);
    }
    painter.restore();
}

// The result is a string literal: never null, and not to be freed.
const char* iconName(Icon icon) { return def(icon).name; }

// Leaves out `None`. A new icon needs its enum value, a row in `kIcons` and an entry here; the
// compiler does not notice when one of them is forgotten.
std::initializer_list<Icon> allIcons() {
    // An `initializer_list` only refers to its array. Being static keeps that array alive after
    // the return; a list built in the return statement would dangle.
    static const std::initializer_list<Icon> all = {
        Icon::Play,       Icon::Pause,        Icon::Stop,     Icon::Record,    Icon::Add,
        Icon::Remove,     Icon::Close,        Icon::Back,     Icon::Forward,   Icon::Check,
        Icon::Settings,   Icon::Menu,         Icon::More,     Icon::Edit,      Icon::Delete,
        Icon::DragHandle, Icon::Mic,          Icon::Videocam, Icon::Volume,    Icon::Tune,
        Icon::Timer,      Icon::Info,         Icon::Help,     Icon::Search,    Icon::Share,
        Icon::Folder,     Icon::MusicNote,    Icon::Waveform, Icon::Keyboard,  Icon::ExpandMore,
        Icon::ExpandLess, Icon::Refresh,      Icon::Undo,     Icon::Redo,      Icon::Lock,
        Icon::Visibility, Icon::Headphones,   Icon::Star,     Icon::History,   Icon::Calendar,
        Icon::List,       Icon::Grid,         Icon::Swap,     Icon::Shuffle,   Icon::Repeat,
        Icon::SkipNext,   Icon::SkipPrevious, Icon::DropDown, Icon::Backspace, Icon::KeyboardHide,
        Icon::Layers,     Icon::Equalizer,    Icon::Library,  Icon::Metronome, Icon::TuningPeg,
        Icon::FaceSmile,  Icon::FaceThinking, Icon::Hand,     Icon::CountIn,   Icon::Accent,
        Icon::Target,     Icon::ToneWheel,    Icon::FlashOn,  Icon::FlashOff,  Icon::SwitchCamera};
    return all;
}

}  // namespace ov::ui
