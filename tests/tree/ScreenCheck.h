#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ov::tree {

/// What a file under ui/ must not do. A screen or page writes a stored setting through its handle and nothing
/// else: the appliers in app/ turn the setting into engine, detector and page calls.
enum class ScreenRule {
    /// Includes the whole application object (only ui/shell, which hands the collaborators out, may).
    WholeApplication,
    /// Writes into the engine, a detector or the renderer reached through the application: a member assigned or
    /// stored, or a set…() call, directly or on the engine's metronome or reverb; or takes the engine or its
    /// objects writable (their accessors give them const; the writable ones are for app/ and tests), or casts
    /// their constness away.
    EngineWrite,
    /// Sets the detectors up, or tells the pages to show the settings again, by hand after a write; or, by any
    /// name, calls into the application (a controller, the application, an applier's hook) later in the block
    /// that wrote a setting's handle, where the applier that listens to the handle is the one to act. A question
    /// asked of the collaborator (a name that starts with is, has, get, loaded or current) is no refresh.
    ManualRefresh,
    /// Writes a field of the configuration that is no setting (a raw field: assigned, stepped, or a member of it
    /// written), past the handles and their listeners.
    RawConfigWrite,
    /// Reaches the configuration's set lists, basic group, automation presets or preset clipboard itself (or casts
    /// the configuration's constness away) rather than through the group document, whose accessors give them to
    /// be read and whose edits are the only writes.
    GroupAccess,
    /// Takes the statistics store writable from the application, or casts its constness away. Only ui/shell may
    /// take it, to hand it to the diary, the sounds page's note statistics and the statistics settings.
    StoreWrite,
};

/// One place where a file under ui/ breaks a rule.
struct ScreenBreach {
    std::string file;  ///< the path from the source root
    int line = 0;
    ScreenRule rule = ScreenRule::WholeApplication;
    std::string text;  ///< the line, trimmed

    bool operator==(const ScreenBreach&) const = default;
};

/// A file allowed to break one rule until it is converted.
struct ScreenAllowance {
    std::string file;
    ScreenRule rule;
};

/// Every breach in the .h and .cpp files under `root`/ui (comments are not read). The settings' names come from
/// `root`/model/OVSettings.inc.
std::vector<ScreenBreach> findScreenBreaches(const std::filesystem::path& root);

/// The breaches that no allowance covers, and, as breaches with line 0, the allowances that cover nothing any
/// more (a converted file leaves the list).
std::vector<ScreenBreach> unallowed(const std::vector<ScreenBreach>& breaches,
                                    const std::vector<ScreenAllowance>& allowances);

/// The breaches, one a line, as `file:line: rule: text`.
std::string describe(const std::vector<ScreenBreach>& breaches);

}  // namespace ov::tree
