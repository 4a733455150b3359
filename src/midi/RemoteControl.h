#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/Scheduler.h"
#include "midi/RTevent.h"
#include "platform/PedalButtons.h"

class QObject;

namespace ov {

class Clock;

/// What sets a binding off; the numbers are those stored.
enum class TriggerType : std::uint32_t {
    None = 0,
    Key = 1,            ///< a key of a keyboard, or of a pedal that acts as one
    Pedal = 2,          ///< a button of a page-turner pedal that reports buttons itself
    ControlChange = 3,  ///< a MIDI controller with a value above 0
    ProgramChange = 4,
};

/// One trigger of one command. A plain value; the fields that the type does not use stay -1.
struct RemoteControlBinding {
    TriggerType type = TriggerType::None;
    std::uint32_t command = 0;
    std::int64_t keycode = -1;      ///< the key's usage on the USB HID keyboard page
    std::int64_t airturnKey = -1;   ///< the pedal's button number
    QString airturnDevice;          ///< the pedal learned; empty: none
    bool useAirturnDevice = false;  ///< react only to that pedal
    std::int64_t midiCC = -1;
    std::int64_t midiPC = -1;

    /// The same trigger: same type and the same key, button (and pedal, when this one insists on it),
    /// controller or program. Bindings of no type are never equal.
    bool equals(const RemoteControlBinding& other) const;
    /// Takes each stored entry whose value has the right kind; true when at least one was taken. A type that is
    /// no trigger type reads as none.
    bool fromDictionary(const QJsonObject& dictionary);
    QJsonObject toDictionary() const;
};

/// The stored names of the commands, by number; they are looked up in the translations with themselves as keys.
struct RemoteCommandInfo {
    std::uint32_t number;
    const char* name;
};

/// The commands in the order the screens list them.
const std::vector<RemoteCommandInfo>& remoteCommandCatalogue();

/// The one place that knows which triggers run which of the remote-control commands: the bindings, the matching
/// of keys, pedal buttons and MIDI controllers and programs against them, learning a new trigger, and their
/// stored form. What a command does is the application's (`setExecutor`). Main thread, except the MIDI listener.
class RemoteControlManager {
public:
    using BindCallback = std::function<void(TriggerType type, std::int64_t code, const QString& device)>;
    using FinishCallback = std::function<void()>;

    /// `clock` stamps MIDI controllers on the MIDI thread; `scheduler` ends MIDI learning. Both outlive this.
    RemoteControlManager(Scheduler& scheduler, const Clock& clock);
    ~RemoteControlManager();
    RemoteControlManager(const RemoteControlManager&) = delete;
    RemoteControlManager& operator=(const RemoteControlManager&) = delete;

    /// The pedals with buttons of their own that the program reads; null: none are listened for. Outlives this.
    void setPedals(const PedalButtons* pedals) { m_pedals = pedals; }
    /// Pedals are listened for.
    bool isAirTurnEnabled() const { return m_pedals != nullptr; }
    /// A pedal is being read now.
    bool isAirTurnConnected() const { return m_pedals && m_pedals->pedalCount() > 0; }

    /// Runs a command of the catalogue; numbers outside it never reach it.
    void setExecutor(std::function<void(std::uint32_t)> execute) { m_execute = std::move(execute); }

    QString getNameForCommand(std::uint32_t command) const;
    QStringList getAllCommandNames() const;
    std::vector<std::uint32_t> getAllCommandValues() const;

    std::size_t getBindingCountForCommand(std::uint32_t command) const;
    const std::vector<RemoteControlBinding>* getBindingsForCommand(std::uint32_t command) const;
    const RemoteControlBinding* getBinding(std::size_t index, std::uint32_t command) const;
    /// Appends `binding`; returns its index, or kNotAdded when the command has an equal one already.
    std::size_t addBinding(const RemoteControlBinding& binding, std::uint32_t command);
    static constexpr std::size_t kNotAdded = std::size_t(-1);
    bool removeBinding(std::size_t index, std::uint32_t command);
    /// Turns the pedal binding at `index` between any pedal and the learned one; false for another binding.
    bool toggleUseAirturnDevice(std::size_t index, std::uint32_t command);
    void clearBindings();

    /// The stored form of every binding; `loadBindings` refuses data that holds no dictionary and changes nothing
    /// then, and skips single entries it can't read.
    QByteArray storeBindings() const;
    bool loadBindings(const QByteArray& data);

    /// Learning: the next key or pedal button, or every MIDI controller and program that arrives within 0.3 s of
    /// the first, is handed to `bind` instead of running commands; `finish` runs when learning ends.
    void startLearn(BindCallback bind, FinishCallback finish);
    void cancelLearn();
    bool isLearning() const { return m_learning; }

    /// Triggers. A key is its HID usage; kNoHidUsage (a key no table knows) triggers nothing. True when the key
    /// was learned or ran a command, so that it does nothing else.
    bool processKeyCode(std::int64_t keycode);
    void processAirturnButton(std::int64_t button, const QString* device);
    void processMidiCC(std::int64_t controller);
    void processMidiPC(std::int64_t program);
    /// Runs a command; a number outside the catalogue does nothing.
    void executeCommand(std::uint32_t command);

    /// Listens to the MIDI bridge for controllers and programs and hands them to the main thread.
    QuilAudio::RTeventListener& midiListener();

    /// Learning ends this long after the first MIDI trigger.
    static constexpr double kMidiLearnSeconds = 0.3;
    /// A controller that comes again sooner than this is the same press.
    static constexpr double kControllerRepeatSeconds = 0.25;

private:
    class MidiInputHandler;
    /// Runs the command of every binding that matches, in the map's order; false when none did.
    template <class Matches>
    bool runMatching(Matches matches);
    void learnMidi(TriggerType type, std::int64_t code, std::set<std::int64_t>& learned);

    Scheduler& m_scheduler;
    const PedalButtons* m_pedals = nullptr;
    std::function<void(std::uint32_t)> m_execute;
    std::map<std::uint32_t, std::vector<RemoteControlBinding>> m_bindings;
    bool m_learning = false;
    std::set<std::int64_t> m_learnedCCs, m_learnedPCs;
    BindCallback m_bind;
    FinishCallback m_finish;
    TimerHandle m_pendingEnd;
    std::unique_ptr<QObject> m_mainThread;  ///< where the MIDI thread's triggers are posted
    std::unique_ptr<MidiInputHandler> m_midiHandler;
};

}  // namespace ov
