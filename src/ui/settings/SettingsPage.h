#pragma once

#include "ui/kit/FormScreen.h"

#include <QString>
#include <QUrl>

#include <functional>

class QTextBrowser;

namespace ov {
class OVConfig;
class UserDefaults;
}  // namespace ov

namespace ov::ui {

class FormSection;
class NavigationController;
class Screens;
class ViewController;

/// Addresses of the maker's pages, set when the program is built; a row whose address is empty is not shown.
struct OutsideLinks {
    QString supportMail;  ///< an e-mail address
    QString website;
    QString otherApps;
    QString privacy;
    /// The addresses this build was configured with (all empty unless the build names them).
    static OutsideLinks fromBuild();
};

/// A screen made when its row is chosen; the page pushes it. A null maker leaves its row in place, disabled.
using ScreenMaker = std::function<ViewController*()>;

/// What the settings page opens and asks for, handed to it by the shell.
struct SettingsPageParts {
    // Option screens of this page's own layer.
    ScreenMaker audioOptions, analysisOptions, videoOptions;
    // Screens of other pages.
    ScreenMaker metronomeOptions, tempoSync;
    ScreenMaker recordings;                            ///< "Browse Recordings"
    ScreenMaker camera;                                ///< "Camera": the camera page
    ScreenMaker streaks, activity;                     ///< the practice diary's streak screen and calendar
    ScreenMaker remoteControl, midiSettings;           ///< remote-control bindings and the MIDI settings
    std::function<void(QWidget* anchor)> shareStreak;  ///< null: the row stands disabled
    /// "Connected", "Enabled" or "Off".
    std::function<QString()> tempoSyncState;
    /// The pedals' screen and the row's detail: "Connected", "Enabled" or "Off".
    ScreenMaker pedals;
    std::function<QString()> pedalState;
    std::function<bool()> visibleTouches;
    std::function<void(bool)> setVisibleTouches;
    /// Every setting back to its default (presets, recordings and the diary stay).
    std::function<void()> resetOptions;
    /// Deletes the sheet-music overlay's stored document.
    std::function<void()> deleteOverlayDocument;
    /// Writes every file out now (before the program ends for a new language).
    std::function<void()> saveEverything;
    /// Ends the program (for a new language); the default quits the application.
    std::function<void()> quit;
    /// Opens an address outside the program; the default asks the desktop.
    std::function<void(const QUrl&)> openUrl;
    UserDefaults* userDefaults = nullptr;  ///< where the chosen language is kept; null: the row stands disabled
    QString translationsFolder;            ///< where the shipped translations lie
    OutsideLinks links = OutsideLinks::fromBuild();
    QString version;  ///< shown under the list
};

/// The Settings tab: a grouped list of the options of the whole program, each row bound to its setting, and the
/// rows that open the option screens, the guide, the shortcuts, the languages, the credits and the factory reset.
/// It pushes what it opens onto the navigation stack it is shown in. Main thread only.
class SettingsPage : public FormScreen {
    Q_OBJECT
public:
    SettingsPage(OVConfig& config, Screens& screens, SettingsPageParts parts, QWidget* parent = nullptr);
    static constexpr int kColumnWidth = 640;

    /// Opens the language chooser, then asks for the restart (also the language row's action).
    void chooseLanguage(QWidget* anchor);
    /// Asks for the restart and, confirmed, stores `language` (empty: the system's), saves everything and ends.
    void changeToLanguage(const QString& language);
    /// Asks for confirmation, then resets every option.
    void confirmReset(QWidget* anchor);

protected:
    void viewDidLoad() override;

private:
    void build(Form& form) override;
    // The page's sections, in their order.
    void buildTuningSections(Form& form);
    void buildDiarySection(Form& form);
    void buildDisplaySections(Form& form);
    void buildScreenLinks(Form& form);
    void buildRecordingsSection(Form& form);
    void buildLanguageSection(Form& form);
    void buildResourcesSection(Form& form);
    /// A row that opens the screen `make` makes; disabled, saying so, while there is none.
    FormSection& addOpener(FormSection& section, const QString& title, const ScreenMaker& make);
    static QString comesLater();
    void push(ViewController* screen);
    void openMaker(const ScreenMaker& make);
    QString languageDetail() const;
    void chooseStreaksMode(QWidget* anchor);

    OVConfig& m_config;
    Screens& m_screens;
    SettingsPageParts m_parts;
    bool m_keepsColumn = false;  ///< the pushed screens are held to the list's column width
};

/// The application's own guide, shown in a text browser: links to its own sections scroll there, others open
/// outside. Main thread only.
class DocumentScreen : public ViewController {
    Q_OBJECT
public:
    /// `html` is the document's text; `openUrl` takes links that leave it.
    DocumentScreen(const QString& title, const QString& html, std::function<void(const QUrl&)> openUrl,
                   QWidget* parent = nullptr);
    QTextBrowser* browser() const { return m_browser; }
    /// Follows a link as a click on it does.
    void follow(const QUrl& url);

private:
    QTextBrowser* m_browser;
    std::function<void(const QUrl&)> m_openUrl;
};

/// The user guide's HTML, shipped inside the program.
QString userGuideHtml();
/// The credits, as the README lists them.
QString creditsHtml();

}  // namespace ov::ui
