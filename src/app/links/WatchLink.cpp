/*
 * Connects a companion on a local socket to the metronome, tuner and engine. A message goes from
 * the socket to handleMessage, which updates the activity flag, lets the engine follow it, and
 * then answers a query, stores a page or hands the command to perform. There the values are
 * checked before apply passes them to the targets. In the other direction, the notification
 * methods push state to the connected clients, but those that test m_ignoreSend stay quiet while a
 * checked command is applied. While the companion is active, a repeating timer reports movement in
 * the set list and ends the activity after long silence in the background.
 */
#include "app/links/WatchLink.h"

#include "app/links/WatchSocket.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"

#include <QJsonValue>
#include <QLocalSocket>
#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ov {

namespace {
// The slider covers 198 steps of 1/6 octave of gain below unity, on an eighth-root curve.
constexpr double kSliderSpan = 198.0;
constexpr double kSliderCurve = 8.0;
constexpr double kStepsPerDoubling = 6.0;

QString qs(const std::string& s) { return QString::fromStdString(s); }

/// A number the companion sent: a JSON number that is finite, or nothing (a string, a flag, a list, missing).
std::optional<double> numberIn(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: {
            const double v = value.toDouble();
            if (std::isfinite(v)) return v;
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

/// A whole number the companion sent, within [lo, hi].
std::optional<int> wholeIn(const QVariant& value, double lo, double hi) {
    const auto v = numberIn(value);
    // The bounds are narrowed to the range of int before the cast below, since casting a double
    // beyond it is undefined. 12.0 passes as 12; 12.5 fails the floor test.
    if (!v || *v != std::floor(*v) || *v < std::max(lo, double(std::numeric_limits<int>::min())) ||
        *v > std::min(hi, double(std::numeric_limits<int>::max())))
        return std::nullopt;
    return static_cast<int>(*v);
}

// Puts a refused value into words for the error reply. Strings are cut to 40 characters to keep
// the reply short, and numbers get 17 significant digits so that two different doubles never read
// the same: 0.1 is shown as 0.10000000000000001.
QString shown(const QVariant& value) {
    if (!value.isValid()) return QStringLiteral("nothing");
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (json.isString()) return QLatin1Char('"') + json.toString().left(40) + QLatin1Char('"');
    if (json.isDouble()) return QString::number(json.toDouble(), 'g', 17);
    if (json.isBool()) return json.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return json.isArray() ? QStringLiteral("a list") : QStringLiteral("a dictionary");
}
}  // namespace

// At 1 the exponent is 0 and the gain 1. At 0.5 the eighth root is about 0.917, which gives
// (181.57 - 198) / 6 = -2.74 and a gain of about 0.15.
double watchSliderToGain(double slider) {
    // Written as a negated comparison so that NaN ends here too. Without the special case, 0 would
    // give 2^-33 instead of exact silence.
    if (!(slider > 0.0)) return 0.0;
    return std::exp2((kSliderSpan * std::pow(slider, 1.0 / kSliderCurve) - kSliderSpan) / kStepsPerDoubling);
}

double watchGainToSlider(double gain) {
    if (!(gain > 0.0)) return 0.0;
    const double base = (kStepsPerDoubling * std::log2(gain) + kSliderSpan) / kSliderSpan;
    // The base falls to 0 at a gain of 2^-33 and is negative below that, where the even power
    // would turn it positive again, so it is held at 0. A gain of 0.5 gives a base of 192 / 198
    // and a slider position of about 0.78.
    return base <= 0.0 ? 0.0 : std::pow(base, kSliderCurve);
}

// Keeps references to the configuration, theory, targets, scheduler and socket without owning
// them, so they must outlive the link.
WatchLink::WatchLink(OVConfig& config, const QuilAudio::QuilUtility& theory, WatchTargets& targets,
                     Scheduler& scheduler, WatchSocket& socket, QObject* parent)
    : QObject(parent),
      m_config(config),
      m_theory(theory),
      m_targets(targets),
      m_scheduler(scheduler),
      m_socket(socket) {
    connect(&m_socket, &WatchSocket::messageReceived, this, &WatchLink::onMessage);
    // A companion that connects gets the full state at once.
    connect(&m_socket, &WatchSocket::clientConnected, this,
            [this](QLocalSocket* client) { WatchSocket::send(client, context()); });
}

WatchLink::~WatchLink() = default;

// A listening socket counts as a session even before a client has connected; send() asks about
// reachability separately.
bool WatchLink::sessionActive() const { return m_socket.listening(); }

// The reply goes only to the client that asked, whereas pushes are broadcast.
void WatchLink::onMessage(const QVariantMap& message, QLocalSocket* from) {
    if (const auto reply = handleMessage(message)) WatchSocket::send(from, *reply);
}

// The order matters: the activity flag changes first, because engineFollowUp reads it. "activate"
// and "deactivate" then run on through the chain below to perform, where apply finds no match for
// them, so they end without a reply.
std::optional<QVariantMap> WatchLink::handleMessage(const QVariantMap& message) {
    const QString command = message.value(QStringLiteral("command")).toString();
    if (command == QLatin1String("deactivate")) {
        m_watchActive = false;
        m_changeTimer.reset();
    } else if (command == QLatin1String("activate")) {
        m_watchActive = true;
        startChangeTimer();
    }
    // Runs for every message, not just for "activate": while the companion is active, its next
    // message also starts an engine that has stopped in the meantime.
    engineFollowUp();

    std::optional<QVariantMap> reply;
    // The page commands get no direct reply. The stored page reaches the companion as "initpage"
    // in the context that is broadcast right after.
    const auto page = [this](WatchPage p) {
        m_config.init_watch_page.set(p);
        sendContext();
    };
    if (command == QLatin1String("getTuner")) {
        m_targets.ensureTunerInput();
        // Without a detector the map is empty and the request stays unanswered.
        if (QVariantMap r = tunerInfo(); !r.isEmpty()) reply = r;
    } else if (command == QLatin1String("getMetro")) {
        if (QVariantMap r = metroInfo(); !r.isEmpty()) reply = r;
    } else if (command == QLatin1String("getMetroGroups")) {
        reply = metroGroups();
    } else if (command == QLatin1String("getCurrentGroup")) {
        reply = currentGroup();
    } else if (command == QLatin1String("showingMetro")) {
        page(WatchPage::Metronome);
    } else if (command == QLatin1String("showingMetroPreset")) {
        page(WatchPage::MetronomePreset);
    } else if (command == QLatin1String("showingSound")) {
        page(WatchPage::Sound);
    } else if (command == QLatin1String("showingTuner")) {
        // Takes every command not matched above. Only a refusal produces a reply; a command that
        // is carried out, or one that apply does not know, ends in silence.
        page(WatchPage::Tuner);
    } else if (const auto error = perform(command, message)) {
        reply = QVariantMap{{QStringLiteral("command"), command}, {QStringLiteral("error"), *error}};
    }
    // Stamped for refused and unknown commands as well, so whatever message arrives restarts the
    // silence period that onChangeTimer measures.
    m_lastMessageTime = m_scheduler.now();
    return reply;
}

namespace {
/// Why a command's value was refused: what it was and what it must be.
QString refusal(const QString& command, const char* key, const QVariant& got, const QString& wanted) {
    // All four texts go into one arg() call, which replaces the markers in a single pass. With
    // chained calls, a "%4" inside the companion's own string would be taken for a marker.
    return WatchLink::tr("%1: %2 is %3; it must be %4").arg(command, QLatin1String(key), shown(got), wanted);
}

QString within(double lo, double hi) {
    return WatchLink::tr("a number from %1 to %2").arg(QString::number(lo, 'g', 10), QString::number(hi, 'g', 10));
}

// Limits a code only to what an int can hold; which codes exist is left to the fromCode functions.
std::optional<int> anyWhole(const QVariant& v) {
    return wholeIn(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}
}  // namespace

/// What a command carries, checked and turned into the values it names.
struct WatchLink::CommandValues {
    // readValues fills at most one of these fields, the one its command needs, and apply
    // dereferences that field without testing it. A new command with a value therefore needs a
    // branch in both. The index serves presets as well as notes.
    std::optional<Tempo> tempo;
    std::optional<double> slider;
    std::optional<bool> accent;
    std::optional<Meter> meter;
    std::optional<Subdivision> subdivision;
    std::optional<int> index;
};

std::optional<QString> WatchLink::perform(const QString& command, const QVariantMap& message) {
    // Chosen outside the spell in which pushes are held back: the companion wants the new group's presets.
    if (command == QLatin1String("setMetroGroup")) return selectGroup(message.value(QStringLiteral("value")));

    // Every value is checked before anything changes: a command with a value outside what its setting holds is
    // refused as a whole, and the reply says why.
    CommandValues values;
    if (auto refused = readValues(command, message, values)) return refused;
    // Changes made by the targets can come back through the notification methods, which would echo
    // the companion's own command to it. The flag is raised only after the check has passed, so
    // the early return above cannot leave it set.
    m_ignoreSend = true;
    if (apply(command, values)) m_targets.updateMetronomeViews();
    m_ignoreSend = false;
    return std::nullopt;
}

std::optional<QString> WatchLink::selectGroup(const QVariant& value) {
    const int groups = m_config.metroGroupCount();
    // Handled apart because groups - 1 would otherwise make the range 0 to -1. With three set
    // lists the valid numbers are 0 to 2.
    if (groups == 0) return tr("setMetroGroup: there is no set list to choose");
    const auto index = wholeIn(value, 0, groups - 1);
    if (!index)
        return refusal(QStringLiteral("setMetroGroup"), "value", value,
                       tr("a set list's number from 0 to %1").arg(groups - 1));
    m_targets.setCurrentMetronomeGroup(*index);
    return std::nullopt;
}

std::optional<QString> WatchLink::readValues(const QString& command, const QVariantMap& message,
                                             CommandValues& values) const {
    // A missing key gives an invalid QVariant, which the number checks reject and the refusal then
    // shows as "nothing".
    const QVariant value = message.value(QStringLiteral("value"));
    if (command == QLatin1String("setTempo")) {
        const QVariant got = message.value(QStringLiteral("tempo"));
        if (const auto bpm = numberIn(got)) values.tempo = Tempo::checked(*bpm);
        if (!values.tempo) return refusal(command, "tempo", got, within(Tempo::kMinBpm, Tempo::kMaxBpm));
    } else if (command == QLatin1String("setMetVol")) {
        // The slider's position: 0 is silence, 1 full level; the gain it gives must be one the level holds.
        const auto slider = numberIn(value);
        // The gain is tested as a float, as the setting takes it, but the slider position is what
        // gets stored; apply converts it once more.
        if (!slider || *slider < 0.0 || *slider > 1.0 ||
            !m_config.metro_gain.accepts(static_cast<float>(watchSliderToGain(*slider))))
            return refusal(command, "value", value, within(0.0, 1.0));
        values.slider = slider;
    } else if (command == QLatin1String("setMetAcc")) {
        // A boolean, or one as a number: 1 or 0, nothing else.
        if (value.typeId() == QMetaType::Bool)
            values.accent = value.toBool();
        else if (const auto flag = wholeIn(value, 0, 1))
            values.accent = *flag == 1;
        if (!values.accent) return refusal(command, "value", value, tr("true or false (1 or 0)"));
    } else if (command == QLatin1String("setMeter")) {
        const QVariant got = message.value(QStringLiteral("meterCode"));
        if (const auto code = anyWhole(got)) values.meter = Meter::fromCode(*code);
        if (!values.meter) return refusal(command, "meterCode", got, tr("a known meter"));
    } else if (command == QLatin1String("setSubdiv")) {
        const QVariant got = message.value(QStringLiteral("subdivCode"));
        if (const auto code = anyWhole(got)) values.subdivision = Subdivision::fromCode(*code);
        if (!values.subdivision) return refusal(command, "subdivCode", got, tr("a known subdivision"));
    } else if (command == QLatin1String("setPresetIndex")) {
        const int presets = m_config.getCurrentMetroGroup().count();
        if (presets == 0) return tr("%1: the set list is empty, so there is no preset to choose").arg(command);
        values.index = wholeIn(value, 0, presets - 1);
        if (!values.index)
            return refusal(command, "value", value, tr("a preset's number from 0 to %1").arg(presets - 1));
    } else if (command == QLatin1String("startSoundNote")) {
        values.index = wholeIn(value, 0, 127);
        if (!values.index) return refusal(command, "value", value, tr("a note number from 0 to 127"));
    }
    // Commands that carry no value, such as "metroOn", and unknown ones arrive here with nothing
    // filled in and count as accepted.
    return std::nullopt;
}

// Expects values that readValues has accepted for this same command. The result tells perform
// whether to refresh the metronome's views, which playing or stopping a note does not require.
bool WatchLink::apply(const QString& command, const CommandValues& values) {
    if (command == QLatin1String("setTempo")) {
        m_targets.setTempo(*values.tempo);
    } else if (command == QLatin1String("setMetVol")) {
        m_targets.setMetronomeGain(watchSliderToGain(*values.slider));
    } else if (command == QLatin1String("setMetAcc")) {
        m_targets.setMetronomeAccent(*values.accent);
    } else if (command == QLatin1String("setMeter")) {
        m_targets.setMeter(*values.meter);
    } else if (command == QLatin1String("setSubdiv")) {
        m_targets.setSubdivision(*values.subdivision);
    } else if (command == QLatin1String("setPresetIndex")) {
        selectPreset(*values.index);
    } else if (command == QLatin1String("metroOn")) {
        m_targets.setMetronomeEnabled(true);
    } else if (command == QLatin1String("metroOff")) {
        m_targets.setMetronomeEnabled(false);
    } else if (command == QLatin1String("autoAdvOn")) {
        m_targets.setAutoAdvance(true, false);
    } else if (command == QLatin1String("autoAdvSingle")) {
        m_targets.setAutoAdvance(true, true);
    } else if (command == QLatin1String("autoAdvOff")) {
        m_targets.setAutoAdvance(false, false);
    } else if (command == QLatin1String("startSoundNote")) {
        m_targets.playNoteInSlot0(*values.index);
        return false;
    } else if (command == QLatin1String("stopSoundNote")) {
        m_targets.stopNoteInSlot0();
        return false;
    } else {
        return false;  // not a command of ours
    }
    return true;
}

void WatchLink::selectPreset(int index) {
    // While the set list advances by itself, the position moves; a stopped metronome also loads the preset.
    const auto metro = m_targets.metronome();
    // Without a metronome state this fails as well, and the preset is simply loaded.
    if (metro && metro->autoAdvance) {
        if (!metro->running) m_targets.loadMetronomePreset(index);
        m_targets.setMetronomeSequenceIndex(index);
    } else {
        m_targets.loadMetronomePreset(index);
    }
}

// Brings the engine in line with the activity flag. Starting needs only an active companion.
// Stopping needs an inactive one, no other reason to keep the engine and the application in the
// background, so "deactivate" in the foreground leaves it running.
void WatchLink::engineFollowUp() {
    const bool running = m_targets.engineRunning();
    if (!running && m_watchActive)
        m_targets.startEngineForCompanion();
    else if (running && !m_watchActive && !m_targets.shouldKeepEngineActive() && m_targets.inBackground())
        m_targets.stopEngine();
}

void WatchLink::startChangeTimer() {
    // Assigning replaces the handle of an earlier "activate", so repeated ones leave a single
    // handle held.
    m_changeTimer = m_scheduler.callEvery(kChangeTimerSeconds, [this] { onChangeTimer(); });
}

// Does two independent jobs on each tick: it reports a new set-list position while the metronome
// advances by itself, and it ends the companion's activity after too long a silence.
void WatchLink::onChangeTimer() {
    if (const auto metro = m_targets.metronome();
        metro && metro->running && metro->autoAdvance && metro->sequenceIndex != m_lastSequenceIndex) {
        send(metroInfo());
        // Only this method updates the remembered position. It starts at -1, so the first tick
        // with a running, advancing metronome reports position 0 too.
        m_lastSequenceIndex = metro->sequenceIndex;
    }
    // Silence counts only in the background with the engine running. The comparison is strict:
    // after a message at 100.0, a tick at 115.0 does nothing and one at 115.5 ends the activity.
    if (m_targets.engineRunning() && m_targets.inBackground() &&
        m_scheduler.now() - m_lastMessageTime > kSilenceTimeoutSeconds) {
        // With the flag cleared, later messages do not start the engine again until the companion
        // sends "activate".
        m_watchActive = false;
        m_changeTimer.reset();
        if (!m_targets.shouldKeepEngineActive()) m_targets.stopEngine();
    }
}

QVariantMap WatchLink::stateInfo() const {
    // Skill levels are stored per kind of instrument; this one applies to every family except the
    // two tested below.
    SkillLevel skill = m_config.skill_mode_string;
    if (m_config.damp_mode == InstrumentFamily::Voice)
        skill = m_config.skill_mode_voice;
    else if (m_config.damp_mode == InstrumentFamily::Wind)
        skill = m_config.skill_mode;
    return {
        {QStringLiteral("initpage"), static_cast<int>(m_config.init_watch_page.get())},
        {QStringLiteral("active"), m_targets.engineRunning()},
        {QStringLiteral("recording"), m_targets.recording()},
        {QStringLiteral("avmode"), m_targets.avMode()},
        {QStringLiteral("skill"), static_cast<int>(skill)},
    };
}

// Joins two sources: the live state gives the tempo, the running and advance flags and the
// position, while the configuration gives the level, accent, meter, subdivision and group number.
QVariantMap WatchLink::metroInfo() const {
    const auto metro = m_targets.metronome();
    // send() drops an empty map and handleMessage makes no reply of it, so nothing goes out
    // without a metronome.
    if (!metro) return {};
    return {
        {QStringLiteral("tempo"), metro->tempo.bpm()},
        {QStringLiteral("metVol"), watchGainToSlider(m_config.metro_gain)},
        {QStringLiteral("metroEnabled"), metro->running},
        {QStringLiteral("acc"), m_config.getCurrentMetroGroup().accent_allowed},
        {QStringLiteral("meter"), qs(m_meters.meterStringForCode(m_config.metro_meter_code->code()))},
        {QStringLiteral("meterCode"), m_config.metro_meter_code->code()},
        {QStringLiteral("subdivCode"), m_config.metro_subdiv_code->code()},
        {QStringLiteral("autoAdv"), metro->autoAdvance},
        {QStringLiteral("autoAdvSingle"), metro->singleMode},
        {QStringLiteral("metGroupIndex"), m_config.current_met_group.get()},
        {QStringLiteral("metPresetIndex"), metro->sequenceIndex},
    };
}

QVariantMap WatchLink::metroGroups() const {
    QVariantList groups;
    for (const MetronomePresetGroup& group : m_config.metroGroups)
        groups.append(QVariantMap{{QStringLiteral("name"), qs(group.name)}, {QStringLiteral("count"), group.count()}});
    return {{QStringLiteral("metroGroups"), groups}};
}

QVariantMap WatchLink::currentGroup() const {
    QVariantList presets;
    for (const MetroPreset& preset : m_config.getCurrentMetroGroup().presets) {
        // Only the first entry of each map is reported. A preset with an empty map falls back to
        // default values, since front() on an empty container is undefined.
        const MetroTempoMapInfo tempo = preset.tempoMap.empty() ? MetroTempoMapInfo{} : preset.tempoMap.front();
        const MetroMeterMapInfo meter = preset.meterMap.empty() ? MetroMeterMapInfo{} : preset.meterMap.front();
        presets.append(QVariantMap{
            {QStringLiteral("name"), qs(preset.name)},
            {QStringLiteral("tempo"), tempo.tempo},
            {QStringLiteral("bars"), meter.barcount},
            {QStringLiteral("meterCode"), meter.meter.code()},
            {QStringLiteral("subdivCode"), meter.subdiv.code()},
        });
    }
    return {{QStringLiteral("metroPresets"), presets}};
}

QVariantMap WatchLink::tunerInfo() const {
    const auto reading = m_targets.tunerReading();
    if (!reading) return {};
    const double m = reading->slowNote;
    const double t = m_targets.playedNoteTransposition();
    // The cents are measured from the nearest semitone, before transposition. For a slow note of
    // 60.2 and a transposition of 2, p is 60 and the offset 20 cents, while the name comes from
    // 58.2, rounded to 58.
    double p = std::round(m);
    // A temperament moves the target off the whole semitone: if it gave 59.9 for 60, the same 60.2
    // would read as 30 cents.
    if (m_config.use_custom_temperament) p = m_theory.applyTemperament(static_cast<float>(p), m_config.key_note);
    return {
        {QStringLiteral("noteName"), qs(QuilAudio::QuilUtility::getNoteName(static_cast<int>(std::lround(m - t))))},
        {QStringLiteral("centsOffset"), (m - p) * 100.0},
        {QStringLiteral("stable"), reading->steady},
        {QStringLiteral("raw"), m - t},
    };
}

QVariantMap WatchLink::soundInfo() const {
    QVariantList names;
    for (int pc = 0; pc < 12; ++pc)
        names.append(qs(QuilAudio::QuilUtility::getNoteNameOnly(pc, true)));
    return {
        {QStringLiteral("notes"), names},
        {QStringLiteral("minNote"), m_targets.instrumentMinNote()},
        {QStringLiteral("maxNote"), m_targets.instrumentMaxNote()},
    };
}

QVariantMap WatchLink::context() const {
    QVariantMap all = stateInfo();
    // The parts share no keys with each other or with stateInfo, so no insert overwrites another
    // value; a new key must stay distinct too. Without a metronome its keys are just absent.
    for (const QVariantMap& part : {metroInfo(), soundInfo(), metroGroups()})
        for (auto it = part.begin(); it != part.end(); ++it)
            all.insert(it.key(), it.value());
    return all;
}

// The common way out for pushes, which is where empty maps are dropped. Replies and the context
// for a new client bypass it, as they go to one socket.
void WatchLink::send(const QVariantMap& message) {
    if (!message.isEmpty() && sessionActive() && m_socket.reachable()) m_socket.broadcast(message);
}

void WatchLink::metronomeChangedWhileActive() {
    if (!m_ignoreSend && m_watchActive) send(metroInfo());
}

void WatchLink::metronomeChanged() {
    // Needs only a session, not an active companion. send() tests the session again; asking here
    // first avoids building the map for nothing.
    if (!m_ignoreSend && sessionActive()) send(metroInfo());
}

void WatchLink::currentGroupChanged() {
    if (!m_ignoreSend && sessionActive()) send(currentGroup());
}

void WatchLink::metronomeGroupsChanged() {
    if (!m_ignoreSend) sendContext();
}

void WatchLink::viewStatesUpdated() {
    if (!m_ignoreSend && m_watchActive) send(soundInfo());
}

// Does not test m_ignoreSend itself, so the page commands and outside callers always reach send();
// metronomeGroupsChanged makes that test before calling.
void WatchLink::sendContext() { send(context()); }

}  // namespace ov
