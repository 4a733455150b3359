/*
 * Lays out the main preferences form and the text documents it opens. The build functions each add
 * a group of rows: most bind to OVConfig, while what lies outside it arrives as callbacks in
 * SettingsPageParts, and a row whose screen has no maker is disabled rather than left out. Screens
 * opened from here go through push, which also keeps them in the list's column. Choices with
 * consequences ask first in a sheet or an alert, and the form is refreshed after a change that its
 * rows did not make themselves.
 */
#include "ui/settings/SettingsPage.h"

#include "model/OVConfig.h"
#include "platform/UserDefaults.h"
#include "ui/common/Screens.h"
#include "ui/kit/Alert.h"
#include "ui/kit/DropdownMenu.h"
#include "ui/kit/Form.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/Theme.h"
#include "ui/settings/Languages.h"
#include "ui/settings/OptionScreens.h"
#include "ui/settings/ShortcutsScreen.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLocale>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <cmath>

namespace ov::ui {

namespace {

constexpr double kLowestDecay = 0.5, kHighestDecay = 0.99;

// One entry of the streaks menu. The title is the source text, only marked for translation by
// QT_TRANSLATE_NOOP: the table is fixed at compile time, before a translator can be installed, so
// each use translates it under the same "SettingsPage" context.
struct StreaksChoice {
    StreaksMode mode;
    const char* title;
};
// In the chooser's order.
constexpr StreaksChoice kStreaksChoices[] = {
    {StreaksMode::EveryLaunch, QT_TRANSLATE_NOOP("SettingsPage", "Every Launch")},
    {StreaksMode::OnceADay, QT_TRANSLATE_NOOP("SettingsPage", "Once a Day")},
    {StreaksMode::OnceAWeek, QT_TRANSLATE_NOOP("SettingsPage", "Once a Week")},
    {StreaksMode::Never, QT_TRANSLATE_NOOP("SettingsPage", "Never")},
};

// A mode without an entry in the table gives an empty name, so a new StreaksMode needs one there,
// both to be named and to be offered in the menu.
QString streaksModeName(StreaksMode mode) {
    for (const StreaksChoice& c : kStreaksChoices)
        if (c.mode == mode) return QCoreApplication::translate("SettingsPage", c.title);
    return {};
}

}  // namespace

// The values are string literals set by the build, given in the order of the struct's fields. An
// empty one leaves its row out in buildResourcesSection.
OutsideLinks OutsideLinks::fromBuild() {
    return {QStringLiteral(OV_SUPPORT_MAIL), QStringLiteral(OV_WEBSITE_URL), QStringLiteral(OV_OTHER_APPS_URL),
            QStringLiteral(OV_PRIVACY_URL)};
}

SettingsPage::SettingsPage(OVConfig& config, Screens& screens, SettingsPageParts parts, QWidget* parent)
    : FormScreen(parent), m_config(config), m_screens(screens), m_parts(std::move(parts)) {
    setTitle(tr("Preferences"));
    // With these two defaults quit and openUrl can be called without a test later on; the other
    // callbacks may be empty and are tested before use.
    if (!m_parts.quit) m_parts.quit = [] { QCoreApplication::exit(0); };
    if (!m_parts.openUrl) m_parts.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // Rows follow state kept elsewhere (the temperament's name, the diary's screens, the session's state).
    setRebuildOnAppear(true);
}

// The base class goes first, since the next line works on the form.
void SettingsPage::viewDidLoad() {
    FormScreen::viewDidLoad();
    m_form->setMaximumColumnWidth(kColumnWidth);
}

// Takes over the screen it is given: it goes to the navigation or, without one, is deleted here,
// so callers never free it. Null is accepted, because a maker may return none.
void SettingsPage::push(ViewController* screen) {
    if (!screen) return;
    NavigationController* nav = navigation();
    if (!nav) {
        delete screen;
        return;
    }
    // The flag makes the connection once per page; without it every push would add another handler
    // for the same signal.
    if (!m_keepsColumn) {
        // Every option screen shown in this frame, however deep, stands in the list's column: one width for the
        // whole tab rather than a wider column for each screen that the other pages also show in popovers.
        connect(nav, &NavigationController::didShow, this, [](ViewController* shown) {
            // Screens that are no FormScreen, such as DocumentScreen, fail the cast and keep their
            // own layout.
            if (auto* options = qobject_cast<FormScreen*>(shown)) options->form()->setMaximumColumnWidth(kColumnWidth);
        });
        m_keepsColumn = true;
    }
    nav->push(screen);
}

// An empty maker does nothing, so rows can pass theirs on untested.
void SettingsPage::openMaker(const ScreenMaker& make) {
    if (make) push(make());
}

// Runs again whenever the page is rebuilt on appearing, so it and the functions it calls should
// only add rows and read state, not count on running once. The order of the calls is the order of
// the sections.
void SettingsPage::build(Form& form) {
    form.section().link(tr("%1 %2").arg(tr("Orvalta"), tr("User Guide")),
                        [this] { push(new DocumentScreen(tr("User Guide"), userGuideHtml(), m_parts.openUrl)); });
    buildTuningSections(form);
    buildDiarySection(form);
    buildDisplaySections(form);
    buildScreenLinks(form);
    buildRecordingsSection(form);
    buildLanguageSection(form);
    buildResourcesSection(form);
}

QString SettingsPage::comesLater() { return tr("Comes with a later version"); }

// The row keeps a copy of the maker and calls it when followed, so each visit asks for a screen
// anew and none is made while the form is built. Returning the section lets a caller chain more
// onto the same row.
FormSection& SettingsPage::addOpener(FormSection& section, const QString& title, const ScreenMaker& make) {
    section.link(title, [this, make] { openMaker(make); });
    // A row whose screen is not there stands disabled, saying so.
    if (!make) section.enabledWhen([] { return false; }).caption(comesLater());
    return section;
}

void SettingsPage::buildTuningSections(Form& form) {
    OVConfig& c = m_config;
    // Two functions deep: the outer call fixes which screen a link opens, the inner one makes it
    // when the link is followed. The inner one reaches the screens through the page's reference,
    // so they must outlive the page.
    auto tunerScreen = [this](TunerOptionScreen which) {
        return [this, which] { push(m_screens.makeTunerOptionScreen(which)); };
    };

    // Concert A: shown and read in one locale; only a finite value within the range is taken, anything else
    // brings the previous reference back.
    form.section(tr("Reference"))
        .number(tr("Concert A"),
                Binding<double>([&c] { return c.reference_freq.get(); },
                                [&c](double hz) {
                                    if (c.reference_freq.accepts(hz)) c.reference_freq.set(hz);
                                }),
                {.decimals = 2, .units = tr("Hz")})
        .toggle(tr("Lock Temperament to A"), c.lock_temperament_to_aref)
        .link(tr("Calibration"), tunerScreen(TunerOptionScreen::Calibration));

    // The settings hold the names as source text, and the detail translates them when shown. The
    // contexts "Temperaments" and "NoteNamingScreen" must therefore match those the names are
    // translated under; a name without a translation is shown as it is stored.
    form.section(tr("Key and Temperament"))
        .link(tr("Alternate Temperament"), tunerScreen(TunerOptionScreen::Temperaments),
              [&c] { return QCoreApplication::translate("Temperaments", c.custom_temperament.get().c_str()); })
        .link(tr("Note Names"), tunerScreen(TunerOptionScreen::NoteNames),
              [&c] { return QCoreApplication::translate("NoteNamingScreen", c.notation_type_name.get().c_str()); })
        .toggle(tr("Automatic Transposition"), c.auto_transpose)
        .toggle(tr("Automatic Octave Shift"), c.auto_octave_shift)
        .toggle(tr("Automatic Root Detection"), c.auto_root_detect)
        .caption(tr("A chord you play sets the key to its root."))
        .toggle(tr("Double Tap on a Note Changes Key"), c.double_tap_key_change)
        .toggle(tr("Shift Drones with Key"), c.shift_drones_with_key)
        .segments(tr("Tap on Temperament"), {tr("Shows Choices"), tr("Switches")},
                  Binding<int>([&c] { return c.tap_switch_temperament ? 1 : 0; },
                               [&c](int i) { c.tap_switch_temperament.set(i == 1); }));

    // The decay of each family's statistics when its damping is Fast: lower follows a change of pitch sooner.
    const SliderSpec decay{kLowestDecay, kHighestDecay, 0.01,
                           [](double v) { return numberLocale().toString(v, 'f', 2); }};
    // The three sliders share one range and format. Two decimals match the step of 0.01, written
    // the way numberLocale does: 0.9 reads 0.90, or 0,90 where the comma is used.
    form.section(tr("Fast Damping"))
        .slider(tr("Wind"), Binding<double>(c.wind_damp_avg), decay)
        .slider(tr("Strings"), Binding<double>(c.string_damp_avg), decay)
        .slider(tr("Voice"), Binding<double>(c.voice_damp_avg), decay)
        .footer(tr("How long the tuner remembers a note with the Fast damping: lower values follow a change sooner."));
}

void SettingsPage::buildDiarySection(Form& form) {
    OVConfig& c = m_config;
    FormSection& streaks = form.section(tr("Practice Diary"));
    // The row is found by its title at the moment it is followed, not kept from the build, since a
    // rebuild replaces the rows. The title passed to rowNamed must be the very string the link was
    // made with.
    streaks.link(
        tr("Show Streaks at Launch"), [this] { chooseStreaksMode(m_form->rowNamed(tr("Show Streaks at Launch"))); },
        [&c] { return streaksModeName(c.show_streaks_mode); });
    addOpener(streaks, tr("View Streaks"), m_parts.streaks);
    addOpener(streaks, tr("Show All Activity"), m_parts.activity);
    streaks.link(tr("Share Streak"), [this] {
        if (m_parts.shareStreak) m_parts.shareStreak(m_form->rowNamed(tr("Share Streak")));
    });
    // Stands right after its link, because enabledWhen and caption apply to the row added last.
    if (!m_parts.shareStreak) streaks.enabledWhen([] { return false; }).caption(comesLater());
}

void SettingsPage::buildDisplaySections(Form& form) {
    OVConfig& c = m_config;
    FormSection& touches = form.section();
    // This switch is not kept in OVConfig: its state is read and written through two callbacks.
    // Without the reading one it shows off, without the writing one it is disabled.
    touches.toggle(tr("Visible Touches"),
                   Binding<bool>([this] { return m_parts.visibleTouches && m_parts.visibleTouches(); },
                                 [this](bool on) {
                                     if (m_parts.setVisibleTouches) m_parts.setVisibleTouches(on);
                                 }));
    if (!m_parts.setVisibleTouches) touches.enabledWhen([] { return false; });
    touches.footer(tr("Visible touches are useful when making demonstration videos."));

    form.section(tr("Display"))
        .toggle(tr("Cents Display"), c.show_cents_display)
        .toggle(tr("Note Name Display"), c.show_notename_display)
        .toggle(tr("Tuner Tone Wheel"), c.show_tuner_wheel)
        .toggle(tr("Percentage in Tune"), c.show_percent_intune)
        .toggle(tr("Practice Session Time"), c.show_time_streaks)
        .toggle(tr("Smiley Face"), c.show_smile)
        .toggle(tr("Smile Surprise"), c.show_smile_explosion)
        .toggle(tr("Thinking Face"), c.show_thinking);
}

void SettingsPage::buildScreenLinks(Form& form) {
    form.section().link(tr("Shortcuts"), [this] { push(new ShortcutsScreen()); });

    FormSection& options = form.section(tr("Options"));
    addOpener(options, tr("Analysis Options"), m_parts.analysisOptions);
    addOpener(options, tr("Audio Options"), m_parts.audioOptions);
    addOpener(options, tr("Metronome Options"), m_parts.metronomeOptions);
    addOpener(options, tr("External Display Options"), m_parts.videoOptions);

    FormSection& sync = form.section();
    // Made with link rather than addOpener, which takes no function for the state shown beside the
    // title.
    sync.link(
        tr("Tempo Sync"), [this] { openMaker(m_parts.tempoSync); },
        [this] { return m_parts.tempoSyncState ? m_parts.tempoSyncState() : QString(); });
    if (!m_parts.tempoSync) sync.enabledWhen([] { return false; });
    sync.footer(tr("Provides metronome tempo syncing across participating devices on the network."));

    FormSection& remote = form.section();
    addOpener(remote, tr("Remote Control Commands"), m_parts.remoteControl);
    addOpener(remote, tr("MIDI Settings"), m_parts.midiSettings);
    // Like Tempo Sync this row shows a state, so it is linked directly and repeats addOpener's
    // handling of a missing maker.
    remote.link(
        tr("Pedal Support"), [this] { openMaker(m_parts.pedals); },
        [this] { return m_parts.pedalState ? m_parts.pedalState() : QString(); });
    if (!m_parts.pedals) remote.enabledWhen([] { return false; }).caption(comesLater());
    remote.footer(tr("Enable to control functions within the app using a pedal, a keyboard, or a MIDI controller."));
}

void SettingsPage::buildRecordingsSection(Form& form) {
    OVConfig& c = m_config;
    FormSection& media = form.section(tr("Recordings"));
    addOpener(media, tr("Browse Recordings"), m_parts.recordings);
    addOpener(media, tr("Camera"), m_parts.camera);
    // The size video takes are recorded at (never more than the camera gives): 640 × 360, 1280 × 720, 1920 × 1080.
    media.segments(tr("Video Quality"), {tr("Low"), tr("Medium"), tr("High")},
                   Binding<int>([&c] { return int(c.video_quality_mode_new.get()); },
                                [&c](int i) { c.video_quality_mode_new.set(VideoQuality(i)); }));
    // The camera's shake taken out of video takes, at the cost of a little of the picture's edges.
    media.toggle(tr("Video Stabilization"), c.video_stabilization_mode)
        .caption(tr("Holds a shaking picture still in video takes, trimming a little off its edges."));
    // The handler reads the setting itself, so it counts on the toggle having stored the new value
    // before it runs. It acts on switching off alone: turning the button on again brings back
    // neither the overlay nor its document.
    media.toggle(tr("Document Overlay Button"), c.doc_overlay_button_shown).onChange([this, &c] {
        // Without its button the overlay goes, and the document it showed with it.
        if (!c.doc_overlay_button_shown) {
            if (m_parts.deleteOverlayDocument) m_parts.deleteOverlayDocument();
            c.doc_overlay_enabled.set(false);
        }
    });
}

// The choice of language lives in the user defaults and not in OVConfig, so without them there is
// nowhere to store it and the row is disabled.
void SettingsPage::buildLanguageSection(Form& form) {
    FormSection& language = form.section();
    language.link(
        tr("Language"), [this] { chooseLanguage(m_form->rowNamed(tr("Language"))); },
        [this] { return languageDetail(); });
    if (!m_parts.userDefaults) language.enabledWhen([] { return false; });
}

void SettingsPage::buildResourcesSection(Form& form) {
    FormSection& other = form.section(tr("Other Resources"));
    const OutsideLinks& links = m_parts.links;
    // A link the build names no address for has no row.
    auto outside = [&](const QString& title, const QString& address, const QUrl& url) {
        if (address.isEmpty()) return;
        // The closure copies the URL, since the parameter is a reference that ends with this call.
        other.link(title, [this, url] { m_parts.openUrl(url); });
    };
    // The bare address is passed beside the URL because "mailto:" in front of an empty address is
    // no longer empty: a test of the URL would keep the row.
    outside(tr("Send Feedback to Support"), links.supportMail, QUrl(QStringLiteral("mailto:") + links.supportMail));
    outside(tr("Orvalta Website"), links.website, QUrl(links.website));
    outside(tr("More from the Makers"), links.otherApps, QUrl(links.otherApps));
    outside(tr("Privacy Policy"), links.privacy, QUrl(links.privacy));
    other.link(tr("Credits"), [this] { push(new DocumentScreen(tr("Credits"), creditsHtml(), m_parts.openUrl)); });
    // The button only opens the question; confirmReset does the work, with this row as the sheet's
    // anchor.
    other.button(
        tr("Reset to Factory Default Options"),
        [this] { confirmReset(m_form->rowNamed(tr("Reset to Factory Default Options"))); }, ActionStyle::Destructive);
    if (!m_parts.version.isEmpty()) other.footer(tr("%1 %2").arg(tr("Version"), m_parts.version));
}

// Offers the modes in the table's order with the stored one marked. The refresh after the choice
// is what brings the new name into the row's detail, as the menu writes the setting without the
// form.
void SettingsPage::chooseStreaksMode(QWidget* anchor) {
    auto* menu = new DropdownMenu;
    for (const StreaksChoice& choice : kStreaksChoices) {
        const StreaksMode mode = choice.mode;
        menu->addItem(
            QCoreApplication::translate("SettingsPage", choice.title),
            [this, mode] {
                m_config.show_streaks_mode.set(mode);
                if (m_form) m_form->refresh();
            },
            m_config.show_streaks_mode == mode);
    }
    // Without a row to hang from, the menu opens at the page itself.
    menu->popup(anchor ? anchor : this);
}

QString SettingsPage::languageDetail() const {
    // The language chosen, named in the interface's language; without a choice the system's.
    const QStringList chosen = m_parts.userDefaults ? m_parts.userDefaults->languages() : QStringList{};
    // Two empty cases are kept apart: a list whose first entry is an empty string ends here, while
    // a list with no entries goes on to the current locale.
    if (!chosen.isEmpty() && chosen.first().isEmpty()) return tr("DEFAULT");
    // Only the first stored language counts, and its territory is dropped: "de_AT" comes down to
    // German.
    const QLocale::Language language = chosen.isEmpty() ? QLocale().language() : QLocale(chosen.first()).language();
    // The plain "C" locale of a bare system reads in English, which needs no translation.
    if (language == QLocale::C || language == QLocale::AnyLanguage) return QLocale::languageToString(QLocale::English);
    return QLocale::languageToString(language);
}

// One action for each code that shippedLanguages finds, so English is offered even when the folder
// holds no translation. The system's language is passed on as an empty code, which
// changeToLanguage turns into an empty list.
void SettingsPage::chooseLanguage(QWidget* anchor) {
    auto* sheet = new ActionSheet(tr("Choose language"));
    for (const QString& code : shippedLanguages(m_parts.translationsFolder))
        sheet->addAction(languageTitle(code), [this, code] { changeToLanguage(code); });
    sheet->addAction(tr("System Default Language"), [this] { changeToLanguage({}); });
    sheet->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
    sheet->show(anchor ? anchor : this);
}

// Nothing is stored until Change and Close is pressed; Cancel leaves the language as it was. A
// restart is needed because installTranslation has to run before any widget is made.
void SettingsPage::changeToLanguage(const QString& language) {
    auto* alert = new Alert(tr("App restart required"),
                            tr("In order to change the language, the App must be closed and reopened by you."));
    alert->addAction(tr("Change and Close"), [this, language] {
        // Nothing of the session may be lost: every file is written before the program ends.
        if (m_parts.saveEverything) m_parts.saveEverything();
        // An empty code becomes a list without entries, not a list holding an empty string, which
        // languageDetail would show differently; "de" becomes a list of one. The sync comes before
        // quit so that the choice is written out while the program still runs.
        if (UserDefaults* defaults = m_parts.userDefaults) {
            defaults->setLanguages(language.isEmpty() ? QStringList{} : QStringList{language});
            defaults->sync();
        }
        // Last in the order: the saving and the stored language must be done before the program is
        // told to end.
        m_parts.quit();
    });
    alert->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
    alert->show(this);
}

void SettingsPage::confirmReset(QWidget* anchor) {
    auto* sheet = new ActionSheet(tr("Confirm Reset All Options"));
    sheet->addAction(
        tr("Reset Options"),
        [this] {
            // The reset changes settings without going through the rows, so the refresh after it
            // makes them read their values again.
            if (m_parts.resetOptions) m_parts.resetOptions();
            if (m_form) m_form->refresh();
        },
        ActionStyle::Destructive);
    sheet->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
    sheet->show(anchor ? anchor : this);
}

// ---- Documents

DocumentScreen::DocumentScreen(const QString& title, const QString& html, std::function<void(const QUrl&)> openUrl,
                               QWidget* parent)
    : ViewController(parent), m_openUrl(std::move(openUrl)) {
    setTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_browser = new QTextBrowser(this);
    // The browser must not load a link by itself; it still emits anchorClicked, and follow decides
    // where the link goes.
    m_browser->setOpenLinks(false);
    m_browser->setFrameShape(QFrame::NoFrame);
    m_browser->document()->setDocumentMargin(metrics::kGrid * 2);
    m_browser->setHtml(html);
    m_browser->setAccessibleName(title);
    // Tab reaches the text to scroll it and follow its links; the edge shows that it has the focus.
    m_browser->setStyleSheet(QStringLiteral("QTextBrowser { border: 2px solid transparent; } "
                                            "QTextBrowser:focus { border-color: %1; }")
                                 .arg(colors::kAccent.name()));
    enableTouchScrolling(m_browser);
    layout->addWidget(m_browser);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &DocumentScreen::follow);
}

// Example: "#tuning" is relative with an empty path and scrolls here, while "guide.html#tuning"
// has a path and goes to the callback. Without a callback such a link does nothing.
void DocumentScreen::follow(const QUrl& url) {
    // A section of this document scrolls into view; anything else leaves the program.
    if (url.hasFragment() && (url.isRelative() && url.path().isEmpty())) {
        m_browser->scrollToAnchor(url.fragment());
        return;
    }
    if (m_openUrl) m_openUrl(url);
}

// The ":/" path names a resource built into the program, so no file has to be installed beside it.
// If it can't be opened the guide's screen shows an empty document.
QString userGuideHtml() {
    QFile file(QStringLiteral(":/orvalta/guide.html"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// The adjacent literals join into one source string, which is the key of its translation: changing
// a single word here leaves an existing translation unmatched, and the text then appears in
// English until it is translated again.
QString creditsHtml() {
    return QCoreApplication::translate(
        "SettingsPage",
        "<h2>Credits</h2>"
        "<h3>Fonts</h3>"
        "<p>Open Sans (Apache 2.0), Noto Music (SIL Open Font License), Droid Sans Fallback (Apache 2.0), "
        "Noto Color Emoji (SIL Open Font License), Material Icons (Apache 2.0), all from Debian's packages.</p>"
        "<h3>Sounds</h3>"
        "<p>Instrument sounds are rendered at build time from the FluidR3 General MIDI sound font (MIT licence); "
        "spoken counts are made at build time with the Flite voices (BSD-style licence).</p>"
        "<h3>Licence</h3>"
        "<p>Orvalta is free software under the GPL version 3 or later.</p>");
}

}  // namespace ov::ui
