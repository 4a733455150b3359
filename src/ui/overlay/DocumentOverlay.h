#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <filesystem>
#include <functional>

#include "base/Scheduler.h"
#include "ui/kit/Animation.h"
#include "ui/overlay/PdfPages.h"

class QLabel;
class QLineEdit;
class QGraphicsOpacityEffect;

namespace ov::ui {

class Button;
class PageView;
class PinchBar;

/// The sheet-music overlay: one PDF or picture laid semi-transparently over the pages, with a strip of controls
/// (open, previous and next page, scroll, transparency, options, close). It is three sibling views in the host's
/// view — the document, the strip and a message card — so that wherever none of them takes a click, the click
/// reaches the page underneath: the document takes clicks only while it is opaque or scrolling by hand is on.
/// The strip dims itself 5 s after it was last touched. Main thread only.
class DocumentOverlay : public QObject {
    Q_OBJECT
public:
    /// What the overlay asks of its host, which keeps the settings.
    struct Hooks {
        std::function<void(bool)> setEnabled;              ///< show or hide the overlay (the close button: false)
        std::function<void(double)> setOpacity;            ///< store the document's opacity, then setDocOpacity
        std::function<double()> storedOpacity;             ///< `doc_overlay_opacity`
        std::function<void(QWidget* anchor)> showOptions;  ///< the options panel at the options button
        /// Asks the user for a file; `chosen` gets it. Null: a file dialog.
        std::function<void(QWidget* over, std::function<void(const QString&)> chosen)> chooseFile;
        /// Stores the chosen file and loads the stored copy (the host copies it into the caches).
        std::function<void(const QString& file)> picked;
        std::function<void(int page)> pageChanged;  ///< the page shown, to be found again next time
    };

    static constexpr double kDimAfterSeconds = 5.0;
    static constexpr double kDimmedAlpha = 0.15;
    static constexpr double kDimSeconds = 0.3, kWakeSeconds = 0.15, kFadeSeconds = 0.4;
    static constexpr double kMinPanOpacity = 0.05, kPanOpacityPerPixel = 0.005;

    /// Its views go into `host`, which outlives the overlay.
    DocumentOverlay(QWidget* host, Scheduler& scheduler, Hooks hooks);
    ~DocumentOverlay() override;

    /// Shows the file (a PDF by its extension, any case; else a picture) from `page` on; an empty path or a
    /// missing file leaves the overlay empty. A damaged, empty or protected file says so on the overlay.
    void loadDocument(const std::filesystem::path& file, int page = 0);
    /// Why `file` can't be shown at all (no file, damaged, empty, no picture), in the words the overlay uses; empty
    /// when it can be, a protected PDF included (its password is asked for once it is shown). Reads the file only.
    static QString problemWith(const std::filesystem::path& file);
    void setDocOpacity(double opacity);
    double docOpacity() const { return m_docOpacity; }
    void setUseTwoUp(bool on) { m_twoUp = on; }
    void setUseHorizontalScrolling(bool on) { m_horizontal = on; }
    /// Off stops the dimming (and wakes the strip); on starts the idle watch again.
    void setAutoHideControls(bool on);
    /// The transparency bar, the page buttons and the page layout follow the state.
    void updateState();
    void updateTransparency();
    void wakeUpControls();
    bool nextPage();
    bool prevPage();

    /// Places the overlay in the host's rectangle `area` (the pages less the tab bar).
    void setGeometry(const QRect& area);
    QRect geometry() const { return m_area; }
    /// Fades the whole overlay in (1) or out (0); hidden once faded out.
    void fadeTo(double alpha, bool animated = true);
    double fade() const { return m_fade; }
    void raise();

    /// A three-finger drag (Ctrl + drag with the mouse): starts at the stored opacity; `dy` pixels down since the
    /// start make it more transparent.
    void panBegan();
    void panMoved(double dy);

    PageView* pageView() const { return m_view; }
    QWidget* strip() const { return m_strip; }
    QWidget* messageCard() const { return m_card; }
    QString message() const;
    QLineEdit* passwordField() const { return m_password; }
    PinchBar* transparencyBar() const { return m_bar; }
    Button* scrollButton() const { return m_scroll; }
    Button* button(const QString& accessibleName) const;
    bool controlsHidden() const { return m_controlsHidden; }
    bool forceNoTrans() const { return m_forceNoTrans; }
    bool canInteract() const { return m_canInteract; }
    double stripAlpha() const;
    const PdfPages& pdf() const { return m_pdf; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildStrip(QWidget* host);
    void buildCard(QWidget* host);
    void openPressed();
    void closePressed();
    void scrollPressed();
    void barPressed();
    void barReleased();
    void updateWithOpacity(double opacity);
    void hideControlsIfNecessary();
    void showStatus(DocumentStatus status);
    static QString statusText(DocumentStatus status);
    /// Shown or fading in.
    bool shown() const;
    void retryPassword();
    void placeStrip();
    void applyStripAlpha();

    Scheduler& m_scheduler;
    Hooks m_hooks;
    PdfPages m_pdf;
    // Children of the host, which this object deletes first.
    PageView* m_view = nullptr;
    QWidget* m_strip = nullptr;
    QWidget* m_card = nullptr;
    QGraphicsOpacityEffect* m_stripEffect = nullptr;
    QLabel* m_cardText = nullptr;
    QLineEdit* m_password = nullptr;
    Button* m_open = nullptr;
    Button* m_prev = nullptr;
    Button* m_next = nullptr;
    Button* m_scroll = nullptr;
    Button* m_options = nullptr;
    Button* m_close = nullptr;
    PinchBar* m_bar = nullptr;
    QRect m_area;
    std::filesystem::path m_file;

    double m_docOpacity = 0.5;
    bool m_forceNoTrans = false;
    bool m_canInteract = false;
    bool m_twoUp = true, m_horizontal = false, m_autoHide = true;
    bool m_controlsHidden = false;
    double m_lastTouchTime = 0;
    float m_valueOnPress = 0;
    double m_panStart = 0.5;
    double m_fade = 0, m_stripDim = 1;
    TimerHandle m_hideTimer;
    Tween m_fadeTween, m_dimTween;
};

}  // namespace ov::ui
