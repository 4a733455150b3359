#pragma once

#include <QColor>
#include <QIcon>

class QPainter;
class QRectF;

namespace ov::ui {

/// Every icon of the interface: one family (the Material icon font) and, for what it lacks, drawings in the same
/// weight on the same 24-unit grid. Icons are vector and take their colour from the widget state.
enum class Icon {
    None,
    Play,
    Pause,
    Stop,
    Record,
    Add,
    Remove,
    Close,
    Back,
    Forward,
    Check,
    Settings,
    Menu,
    More,
    Edit,
    Delete,
    DragHandle,
    Mic,
    Videocam,
    Volume,
    Tune,
    Timer,
    Info,
    Help,
    Search,
    Share,
    Folder,
    MusicNote,
    Waveform,
    Keyboard,
    ExpandMore,
    ExpandLess,
    Refresh,
    Undo,
    Redo,
    Lock,
    Visibility,
    Headphones,
    Star,
    History,
    Calendar,
    List,
    Grid,
    Swap,
    Shuffle,
    Repeat,
    SkipNext,
    SkipPrevious,
    DropDown,
    Backspace,
    KeyboardHide,
    Layers,
    Equalizer,
    Library,
    CountIn,
    FlashOn,
    FlashOff,
    SwitchCamera,
    // Drawn by the kit:
    Metronome,
    TuningPeg,
    FaceSmile,
    FaceThinking,
    Hand,
    Accent,
    Target,
    ToneWheel,
};

/// A QIcon that paints `icon` at any size; normal in `color`, disabled dimmed, checked in the accent colour.
QIcon makeIcon(Icon icon, const QColor& color = {});
/// Paints `icon` centred in `rect`, as large as fits.
void paintIcon(QPainter& painter, Icon icon, const QRectF& rect, const QColor& color);
/// The name used in the gallery and in accessibility fall-backs.
const char* iconName(Icon icon);
/// All icons, for the gallery.
std::initializer_list<Icon> allIcons();

}  // namespace ov::ui
