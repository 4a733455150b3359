/*
 * Turns key presses, pedal buttons and MIDI controller or program changes into numbered
 * application commands. MIDI events arrive on the delivering thread and are queued to the thread
 * that m_mainThread lives in; the process methods then either look the trigger up in m_bindings
 * and run the matching commands, or, while learning, hand it to the bind callback. The bindings
 * are kept per command number and are stored and loaded as JSON. Nothing here locks the manager's
 * state, so its methods belong on that one thread.
 */
#include "midi/RemoteControl.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "base/Clock.h"
#include "midi/HidKeys.h"

namespace ov {

namespace {

// Has to equal the literal context in the catalogue's QT_TRANSLATE_NOOP entries, or the
// translations are not found.
const char* const kContext = "RemoteControl";

}  // namespace

// The numbers are the identity of a command: stored bindings refer to them, so changing one would
// redirect or orphan saved bindings. The order of the rows is independent of the numbers and is
// the order in which names and values are listed. The names stay untranslated here and are
// translated at each lookup.
const std::vector<RemoteCommandInfo>& remoteCommandCatalogue() {
    static const std::vector<RemoteCommandInfo> catalogue = {
        {1, QT_TRANSLATE_NOOP("RemoteControl", "Metronome On/Off")},
        {2, QT_TRANSLATE_NOOP("RemoteControl", "Metronome Start")},
        {3, QT_TRANSLATE_NOOP("RemoteControl", "Metronome Stop")},
        {27, QT_TRANSLATE_NOOP("RemoteControl", "Metronome Restart")},
        {4, QT_TRANSLATE_NOOP("RemoteControl", "Metronome Tap Tempo")},
        {5, QT_TRANSLATE_NOOP("RemoteControl", "Metronome Auto Advance On/Off")},
        {12, QT_TRANSLATE_NOOP("RemoteControl", "Metronome Next Preset")},
        {13, QT_TRANSLATE_NOOP("RemoteControl", "Metronome Previous Preset")},
        {21, QT_TRANSLATE_NOOP("RemoteControl", "Metronome Next Preset Group")},
        {22, QT_TRANSLATE_NOOP("RemoteControl", "Metronome Previous Preset Group")},
        {28, QT_TRANSLATE_NOOP("RemoteControl", "Metronome Tempo +1")},
        {29, QT_TRANSLATE_NOOP("RemoteControl", "Metronome Tempo -1")},
        {30, QT_TRANSLATE_NOOP("RemoteControl", "Metronome Tempo +2")},
        {31, QT_TRANSLATE_NOOP("RemoteControl", "Metronome Tempo -2")},
        {32, QT_TRANSLATE_NOOP("RemoteControl", "Metronome Tempo +5")},
        {33, QT_TRANSLATE_NOOP("RemoteControl", "Metronome Tempo -5")},
        {34, QT_TRANSLATE_NOOP("RemoteControl", "Metronome Tempo +10")},
        {35, QT_TRANSLATE_NOOP("RemoteControl", "Metronome Tempo -10")},
        {6, QT_TRANSLATE_NOOP("RemoteControl", "Record from Mic")},
        {7, QT_TRANSLATE_NOOP("RemoteControl", "Record Instruments")},
        {8, QT_TRANSLATE_NOOP("RemoteControl", "Play / Pause")},
        {9, QT_TRANSLATE_NOOP("RemoteControl", "Play")},
        {10, QT_TRANSLATE_NOOP("RemoteControl", "Pause")},
        {11, QT_TRANSLATE_NOOP("RemoteControl", "Sustain On/Off")},
        {14, QT_TRANSLATE_NOOP("RemoteControl", "Auto Exercise Start/Stop")},
        {15, QT_TRANSLATE_NOOP("RemoteControl", "Auto Exercise Start")},
        {16, QT_TRANSLATE_NOOP("RemoteControl", "Auto Exercise Stop")},
        {17, QT_TRANSLATE_NOOP("RemoteControl", "Shift Semitone Up")},
        {18, QT_TRANSLATE_NOOP("RemoteControl", "Shift Semitone Down")},
        {19, QT_TRANSLATE_NOOP("RemoteControl", "Shift Octave Up")},
        {20, QT_TRANSLATE_NOOP("RemoteControl", "Shift Octave Down")},
        {23, QT_TRANSLATE_NOOP("RemoteControl", "Next Overlay Page")},
        {24, QT_TRANSLATE_NOOP("RemoteControl", "Previous Overlay Page")},
        {25, QT_TRANSLATE_NOOP("RemoteControl", "AEC Manual Transpose Up")},
        {26, QT_TRANSLATE_NOOP("RemoteControl", "AEC Manual Transpose Down")},
    };
    return catalogue;
}

// ---- the binding ----

bool RemoteControlBinding::equals(const RemoteControlBinding& other) const {
    // Compares triggers only; the command is left out. The test is not symmetric for pedals,
    // because this binding's useAirturnDevice decides whether the device counts: a binding for any
    // device equals one for device A with the same button, while the reverse holds only if the
    // device names match too.
    if (type != other.type) return false;
    switch (type) {
        case TriggerType::Pedal:
            return airturnKey == other.airturnKey && (!useAirturnDevice || airturnDevice == other.airturnDevice);
        case TriggerType::Key:
            return keycode == other.keycode;
        case TriggerType::ControlChange:
            return midiCC == other.midiCC;
        case TriggerType::ProgramChange:
            return midiPC == other.midiPC;
        case TriggerType::None:
            // A binding without a trigger equals nothing, not even itself.
            return false;
    }
    return false;
}

bool RemoteControlBinding::fromDictionary(const QJsonObject& d) {
    bool took = false;
    // Leaves the field alone when the key is absent or not a finite number, so the caller's
    // defaults survive. The clamp comes before the rounding because llround has no defined result
    // beyond 64 bits; within 9.0e15 a double still holds whole numbers exactly. For example, 1e300
    // becomes 9000000000000000.
    auto integer = [&](const char* key, std::int64_t& field) {
        const QJsonValue v = d.value(QLatin1String(key));
        if (!v.isDouble() || !std::isfinite(v.toDouble())) return;
        field = std::int64_t(std::llround(std::clamp(v.toDouble(), -9.0e15, 9.0e15)));
        took = true;
    };
    std::int64_t number = 0;
    integer("keycode", keycode);
    integer("airturnkey", airturnKey);
    integer("midicc", midiCC);
    integer("midipc", midiPC);
    if (const QJsonValue v = d.value(QLatin1String("useairturndev")); v.isBool() || v.isDouble()) {
        useAirturnDevice = v.isBool() ? v.toBool() : v.toDouble() != 0.0;
        took = true;
    }
    integer("command", number);
    // Zero and negative numbers leave the command as it was; larger ones stop at the 32-bit
    // maximum instead of wrapping round to another command.
    if (number > 0) command = std::uint32_t(std::min<std::int64_t>(number, 0xffffffffLL));
    if (const QJsonValue v = d.value(QLatin1String("type")); v.isDouble()) {
        const double t = v.toDouble();
        // The range is tested before the cast, since converting a double that does not fit is
        // undefined. 3 is taken as it is, while 2.5 and 7 both become None.
        type = (t >= 1 && t <= 4 && t == std::floor(t)) ? TriggerType(std::uint32_t(t)) : TriggerType::None;
        took = true;
    }
    if (const QJsonValue v = d.value(QLatin1String("airturndev")); v.isString()) {
        airturnDevice = v.toString();
        took = true;
    }
    return took;
}

QJsonObject RemoteControlBinding::toDictionary() const {
    QJsonObject d;
    d.insert(QLatin1String("keycode"), double(keycode));
    d.insert(QLatin1String("airturnkey"), double(airturnKey));
    d.insert(QLatin1String("useairturndev"), useAirturnDevice);
    d.insert(QLatin1String("command"), double(command));
    d.insert(QLatin1String("type"), double(std::uint32_t(type)));
    d.insert(QLatin1String("midicc"), double(midiCC));
    d.insert(QLatin1String("midipc"), double(midiPC));
    // An empty device is written as null, which fromDictionary skips because it is not a string.
    d.insert(QLatin1String("airturndev"), airturnDevice.isEmpty() ? QJsonValue() : QJsonValue(airturnDevice));
    return d;
}

// ---- the MIDI listener ----

/// Runs on the thread that delivers MIDI events and never consumes one. A controller that repeats within a
/// quarter of a second (a button that sends on press and while held) counts once.
class RemoteControlManager::MidiInputHandler final : public QuilAudio::RTeventListener {
public:
    MidiInputHandler(RemoteControlManager& manager, const Clock& clock) : m_manager(manager), m_clock(clock) {}

    bool handleEvent(const QuilAudio::RTevent& event, bool) override {
        // Program changes pass without the repeat filter, whereas controllers count only with a
        // value above zero, so the release of a button triggers nothing.
        if (event.type == QuilAudio::RTeventType::ProgramChange) {
            post([this, program = std::llround(event.data1)] { m_manager.processMidiPC(program); });
        } else if (event.type == QuilAudio::RTeventType::ControlChange && event.data2 > 0.0f) {
            const int controller = int(std::lround(event.data1));
            const double now = m_clock.now();
            const auto last = m_lastForwarded.find(controller);
            // The time is noted only when an event is forwarded, so repeats that are held back do
            // not extend the wait. With events at 0.0, 0.1, 0.2 and 0.3 seconds, those at 0.0 and
            // 0.3 go through.
            if (last == m_lastForwarded.end() || now > last->second + kControllerRepeatSeconds) {
                post([this, controller] { m_manager.processMidiCC(controller); });
                m_lastForwarded[controller] = now;
            }
        }
        return false;
    }

private:
    template <class F>
    void post(F f) {
        // Queued even if the caller is already on the target thread, so handleEvent returns
        // without waiting for a command to run. Qt drops calls that are still queued when the
        // receiving object is destroyed.
        QMetaObject::invokeMethod(m_manager.m_mainThread.get(), std::move(f), Qt::QueuedConnection);
    }

    RemoteControlManager& m_manager;
    const Clock& m_clock;
    std::map<int, double> m_lastForwarded;  // the delivering thread's own
};

// ---- the manager ----

RemoteControlManager::RemoteControlManager(Scheduler& scheduler, const Clock& clock)
    : m_scheduler(scheduler),
      m_mainThread(std::make_unique<QObject>()),
      m_midiHandler(std::make_unique<MidiInputHandler>(*this, clock)) {}

// Defined here because the unique_ptr can only delete MidiInputHandler where that class is
// complete.
RemoteControlManager::~RemoteControlManager() = default;

QString RemoteControlManager::getNameForCommand(std::uint32_t command) const {
    for (const auto& c : remoteCommandCatalogue())
        if (c.number == command) return QCoreApplication::translate(kContext, c.name);
    return QCoreApplication::translate(kContext, "<No Command>");
}

QStringList RemoteControlManager::getAllCommandNames() const {
    QStringList names;
    for (const auto& c : remoteCommandCatalogue())
        names << QCoreApplication::translate(kContext, c.name);
    return names;
}

// Runs through the catalogue in the same order as getAllCommandNames, so equal indexes in both
// lists mean the same command.
std::vector<std::uint32_t> RemoteControlManager::getAllCommandValues() const {
    std::vector<std::uint32_t> values;
    for (const auto& c : remoteCommandCatalogue())
        values.push_back(c.number);
    return values;
}

std::size_t RemoteControlManager::getBindingCountForCommand(std::uint32_t command) const {
    const auto* list = getBindingsForCommand(command);
    return list ? list->size() : 0;
}

// The pointer leads into m_bindings: removing the command's last binding, clearing or loading
// leaves it dangling.
const std::vector<RemoteControlBinding>* RemoteControlManager::getBindingsForCommand(std::uint32_t command) const {
    const auto it = m_bindings.find(command);
    return it == m_bindings.end() ? nullptr : &it->second;
}

// Null for an unknown command or an index past the end. Do not keep the pointer across addBinding
// or removeBinding, which can move the elements of the list.
const RemoteControlBinding* RemoteControlManager::getBinding(std::size_t index, std::uint32_t command) const {
    const auto* list = getBindingsForCommand(command);
    return list && index < list->size() ? &(*list)[index] : nullptr;
}

std::size_t RemoteControlManager::addBinding(const RemoteControlBinding& binding, std::uint32_t command) {
    // Creates the list if the command had none. That leaves no empty list behind on refusal, since
    // a duplicate can only be found in a list that has entries. Duplicates are looked for within
    // this command alone, so one trigger may drive several commands.
    auto& list = m_bindings[command];
    for (const auto& b : list)
        if (b.equals(binding)) return kNotAdded;
    list.push_back(binding);
    return list.size() - 1;
}

bool RemoteControlManager::removeBinding(std::size_t index, std::uint32_t command) {
    const auto it = m_bindings.find(command);
    if (it == m_bindings.end() || index >= it->second.size()) return false;
    // The bindings behind this one move down by one index.
    it->second.erase(it->second.begin() + std::ptrdiff_t(index));
    // Drops the emptied list, so that storeBindings writes no empty array for the command.
    if (it->second.empty()) m_bindings.erase(it);
    return true;
}

bool RemoteControlManager::toggleUseAirturnDevice(std::size_t index, std::uint32_t command) {
    const auto it = m_bindings.find(command);
    if (it == m_bindings.end() || index >= it->second.size() || it->second[index].type != TriggerType::Pedal)
        return false;
    it->second[index].useAirturnDevice = !it->second[index].useAirturnDevice;
    return true;
}

void RemoteControlManager::clearBindings() { m_bindings.clear(); }

// The result is one object whose keys are command numbers in decimal and whose values are arrays
// of bindings, for example "17" with the triggers for command 17.
QByteArray RemoteControlManager::storeBindings() const {
    QJsonObject root;
    for (const auto& [command, list] : m_bindings) {
        QJsonArray entries;
        for (const auto& b : list)
            entries.append(b.toDictionary());
        root.insert(QString::number(command), entries);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

bool RemoteControlManager::loadBindings(const QByteArray& data) {
    if (data.isEmpty()) return false;
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject()) return false;
    // Reached only once the data has proved to be a JSON object, so unreadable data leaves the
    // present bindings in place. From here on they are replaced, even by an empty object.
    m_bindings.clear();
    const QJsonObject root = document.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        bool ok = false;
        const std::uint32_t command = it.key().toUInt(&ok);
        // A key that is not an unsigned number is skipped along with its entries; the rest still
        // loads.
        if (!ok) continue;
        auto& list = m_bindings[command];
        for (const QJsonValue& entry : it.value().toArray()) {
            RemoteControlBinding b;
            // An entry without a single usable field is left out. The command comes from the outer
            // key, not from the entry's own "command" field.
            if (entry.isObject() && b.fromDictionary(entry.toObject())) list.push_back(b);
        }
    }
    return true;
}

void RemoteControlManager::startLearn(BindCallback bind, FinishCallback finish) {
    m_bind = std::move(bind);
    m_finish = std::move(finish);
    m_learning = true;
    // An end still scheduled from earlier learning would otherwise close this one too soon.
    m_pendingEnd.reset();
}

// This is also the normal end of learning: a key, a pedal button and the timer set by learnMidi
// all come through here.
void RemoteControlManager::cancelLearn() {
    m_bind = nullptr;
    m_learning = false;
    // An end scheduled by a MIDI trigger goes with the learning it belonged to, so it never cuts a later one short.
    m_pendingEnd.reset();
    m_learnedCCs.clear();
    m_learnedPCs.clear();
    // Runs last and with m_finish already emptied, so the callback may start a new learning or
    // cancel again without being called twice.
    if (auto finish = std::exchange(m_finish, nullptr)) finish();
}

template <class Matches>
bool RemoteControlManager::runMatching(Matches matches) {
    // Commands run in the map's order and may change the bindings (none does today): walk a copy.
    std::vector<std::uint32_t> toRun;
    for (const auto& [command, list] : m_bindings)
        for (const auto& b : list)
            if (matches(b)) toRun.push_back(command);
    for (const std::uint32_t command : toRun)
        executeCommand(command);
    // Tells whether a binding matched, not whether its command ran: executeCommand may still
    // ignore the number.
    return !toRun.empty();
}

bool RemoteControlManager::processKeyCode(std::int64_t keycode) {
    // Comes before the learning check, so a key without a usage code is neither bound nor ends the
    // learning.
    if (keycode == kNoHidUsage) return false;
    if (m_learning) {
        // The callback has to run before cancelLearn, which clears it. While learning, a key is
        // reported as handled and runs no command.
        if (m_bind) m_bind(TriggerType::Key, keycode, {});
        cancelLearn();
        return true;
    }
    return runMatching(
        [keycode](const RemoteControlBinding& b) { return b.type == TriggerType::Key && b.keycode == keycode; });
}

// A null device means that the sender is not known: learning then passes an empty name, and
// bindings tied to a device do not match.
void RemoteControlManager::processAirturnButton(std::int64_t button, const QString* device) {
    if (m_learning) {
        if (m_bind) m_bind(TriggerType::Pedal, button, device ? *device : QString());
        cancelLearn();
        return;
    }
    runMatching([&](const RemoteControlBinding& b) {
        return b.type == TriggerType::Pedal && b.airturnKey == button &&
               (!b.useAirturnDevice || (device && *device == b.airturnDevice));
    });
}

// Unlike a key or pedal button, MIDI does not end the learning at once, so a control that sends
// several messages on one press can have them all bound. The set passes each code on only once.
void RemoteControlManager::learnMidi(TriggerType type, std::int64_t code, std::set<std::int64_t>& learned) {
    if (m_bind && learned.insert(code).second) m_bind(type, code, {});
    // Only the first trigger starts the timer; later ones do not prolong it.
    if (!m_pendingEnd.active()) m_pendingEnd = m_scheduler.callAfter(kMidiLearnSeconds, [this] { cancelLearn(); });
}

void RemoteControlManager::processMidiCC(std::int64_t controller) {
    if (m_learning) return learnMidi(TriggerType::ControlChange, controller, m_learnedCCs);
    runMatching([controller](const RemoteControlBinding& b) {
        return b.type == TriggerType::ControlChange && b.midiCC == controller;
    });
}

void RemoteControlManager::processMidiPC(std::int64_t program) {
    // Programs and controllers have separate learned sets, so program 5 can still be learned after
    // controller 5.
    if (m_learning) return learnMidi(TriggerType::ProgramChange, program, m_learnedPCs);
    runMatching([program](const RemoteControlBinding& b) {
        return b.type == TriggerType::ProgramChange && b.midiPC == program;
    });
}

void RemoteControlManager::executeCommand(std::uint32_t command) {
    const auto& catalogue = remoteCommandCatalogue();
    // Loaded bindings may carry numbers that the catalogue does not have; those stop here and
    // never reach m_execute.
    if (!m_execute ||
        std::none_of(catalogue.begin(), catalogue.end(), [&](const auto& c) { return c.number == command; }))
        return;
    m_execute(command);
}

// The manager owns the listener, so it has to be unregistered before the manager is destroyed.
QuilAudio::RTeventListener& RemoteControlManager::midiListener() { return *m_midiHandler; }

}  // namespace ov
