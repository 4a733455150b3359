#include "ScreenCheck.h"

#include "TreeText.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace ov::tree {

namespace {

/// The file's lines with comments blanked out (string literals are kept as they are).
std::vector<std::string> codeLines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    bool inBlock = false;
    for (std::string line; std::getline(in, line);) {
        std::string code;
        bool inString = false;
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            const char next = i + 1 < line.size() ? line[i + 1] : '\0';
            if (inBlock) {
                if (c == '*' && next == '/') {
                    inBlock = false;
                    ++i;
                }
                continue;
            }
            if (inString) {
                code += c;
                if (c == '\\' && next != '\0') {
                    code += next;
                    ++i;
                } else if (c == '"') {
                    inString = false;
                }
                continue;
            }
            if (c == '/' && next == '/') break;
            if (c == '/' && next == '*') {
                inBlock = true;
                ++i;
                continue;
            }
            if (c == '"') inString = true;
            code += c;
        }
        lines.push_back(code);
    }
    return lines;
}

struct Pattern {
    ScreenRule rule;
    std::regex regex;
};

const std::vector<Pattern>& patterns() {
    static const std::vector<Pattern> all = {
        {ScreenRule::WholeApplication, std::regex(R"(^\s*#\s*include\s*"app/TunerAppDelegate\.h")")},
        {ScreenRule::EngineWrite,
         std::regex(R"(\b(engine|mainTuner|secondTuner|renderer)\(\)\s*\.\s*((metronome|reverb)\(\)\s*\.\s*)?)"
                    R"((set[A-Z]\w*\s*\(|\w+\s*(=[^=]|\.\s*store\s*\()))")},
        {ScreenRule::EngineWrite,
         std::regex(R"(\bwritable(Engine|Objects)\s*\(|\bconst_cast\s*<\s*(QuilAudio::)?)"
                    R"((AudioMixEngine|AudioTuner|SimpleSampleRenderer|SampleSetManager|PatchConfigManager|)"
                    R"(AudioPlayRecLooper|EngineObjects)\b)")},
        {ScreenRule::StoreWrite, std::regex(R"(\bwritableStatsManager\s*\(|\bconst_cast\s*<\s*(ov::)?StatsManager\b)")},
        {ScreenRule::ManualRefresh, std::regex(R"(\b(m_app|app|m_delegate|delegate)\s*(\.|->)\s*)"
                                               R"((updateSettingsForDamp|updateViewStates|updatePageIcons)\s*\()")},
        {ScreenRule::ManualRefresh,
         std::regex(R"(\btuning\(\)\s*\.\s*)"
                    R"((configureDetectors|sampleRateChanged|keyChanged|temperamentSwitched|retuneSoundingNotes|)"
                    R"(updatedReferenceFreq|applyGroupGap)\s*\()")},
        {ScreenRule::GroupAccess,
         std::regex(R"(\b(getCurrentMetroGroup|getMetroGroup|insertMetroGroup|removeMetroGroup|)"
                    R"(setCurrentMetroGroupIndex|activeAutomatePreset)\s*\()"
                    R"(|(\.|->)\s*(metroGroups|basicGroup|automatePreset|basicAutomatePreset)\b)"
                    R"(|\bconst_cast\s*<\s*(ov::)?OVConfig\b)")},
    };
    return all;
}

/// The names of the settings declared in OVSettings.inc and of the handles declared in OVConfig.h and in the
/// session state (app/SessionState.h): a member of the configuration or the session of another name is a raw field.
std::set<std::string> settingNames(const fs::path& root) {
    std::set<std::string> names;
    std::ifstream in(root / "model" / "OVSettings.inc", std::ios::binary);
    static const std::regex declared(R"(^\s*OV_SETTING\s*\([^,]+,\s*(\w+)\s*,)");
    std::smatch m;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, m, declared)) names.insert(m[1].str());
    // And the handles declared in the configuration itself and in the session state.
    static const std::regex member(R"(^\s*Setting\s*<.+>\s+(\w+)\s*[{=])");
    for (const fs::path& file : {root / "model" / "OVConfig.h", root / "app" / "SessionState.h"}) {
        std::ifstream in(file, std::ios::binary);
        for (std::string line; std::getline(in, line);)
            if (std::regex_search(line, m, member)) names.insert(m[1].str());
    }
    return names;
}

/// A write of a setting's handle: through the configuration or the session state, or through a handle taken by
/// reference (named …Setting, as the screens name them).
const std::regex& handleWrite() {
    static const std::regex r(
        R"((\b(m_config|config|c|cfg|m_session|session|sessionState)\s*(\.|->)\s*\w+|\b\w*[Ss]etting)\s*\.\s*(set|reset)\s*\()");
    return r;
}

/// The names under which a file reaches the configuration or the session state, line by line: `m_config`,
/// `config` (also as a member of another object, `m_services.config`) and `m_session`, and within its block each
/// name bound to an OVConfig or a SessionState (`OVConfig& c = m_config;`).
std::vector<std::set<std::string>> configNames(const std::vector<std::string>& lines) {
    static const std::regex bound(R"(\b(?:OVConfig|SessionState)\s*[&*]\s*(\w+)\s*([,)])?)");
    std::vector<std::set<std::string>> perLine;
    std::vector<std::pair<std::string, int>> scoped;  // a bound name and the depth of its block
    int depth = 0;
    for (const std::string& line : lines) {
        // A parameter's block is the function's, opened after it.
        for (auto it = std::sregex_iterator(line.begin(), line.end(), bound); it != std::sregex_iterator(); ++it)
            scoped.emplace_back((*it)[1].str(), (*it)[2].matched ? depth + 1 : depth);
        std::set<std::string> names = {"m_config", "config", "m_session"};
        for (const auto& [name, at] : scoped)
            names.insert(name);
        perLine.push_back(std::move(names));
        for (const char ch : line) {
            if (ch == '{') ++depth;
            if (ch == '}') {
                --depth;
                std::erase_if(scoped, [depth](const auto& s) { return depth < s.second; });
            }
        }
    }
    return perLine;
}

/// The line with `x.config` and `x->config` read as `config`, and the session state of a page's services or
/// context (`m_services.sessionState`) as `m_session`.
std::string configReached(const std::string& line) {
    static const std::regex member(R"(\b\w+\s*(\.|->)\s*config\b)");
    static const std::regex session(R"(\b(m_services|services|m_context|context)\s*(\.|->)\s*sessionState\b)");
    return std::regex_replace(std::regex_replace(line, member, "config"), session, "m_session");
}

/// A call on a receiver: its name (the last part of `a.b.name`), then the method's.
const std::regex& receiverCall() {
    static const std::regex r(R"(\b(\w+)\s*(\.|->)\s*(\w+)\s*\()");
    return r;
}

/// The names that are calls into the application whatever a file calls them: the application itself, a
/// controller, a hook the shell hands to a screen.
const std::set<std::string>& applicationNames() {
    static const std::set<std::string> names = {"m_controller", "controller", "mc",    "m_app",   "app",  "m_delegate",
                                                "delegate",     "m_parts",    "parts", "m_hooks", "hooks"};
    return names;
}

/// The classes and structs that app/ defines.
std::set<std::string> applicationTypes(const fs::path& root) {
    std::set<std::string> types;
    static const std::regex defined(R"(^\s*(class|struct)\s+(\w+)\s*(final\s*)?[:{])");
    if (!fs::is_directory(root / "app")) return types;
    for (const auto& entry : fs::recursive_directory_iterator(root / "app")) {
        if (!entry.is_regular_file() || entry.path().extension() != ".h") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::smatch m;
        for (std::string line; std::getline(in, line);)
            if (std::regex_search(line, m, defined)) types.insert(m[2].str());
    }
    return types;
}

/// The names that `lines` give a collaborator of the application that may be changed: a reference or a pointer to a
/// type of app/ that is not const (`ToneVoices& m_voices;`, `Recorder& recorder,`). A call on one of them is a call
/// into the application, by whatever name.
void addCollaboratorNames(const std::vector<std::string>& lines, const std::set<std::string>& types,
                          std::set<std::string>& names) {
    static const std::regex declared(R"((\bconst\s+)?\b(?:ov::)?(\w+)\s*[&*]\s*(\w+)\s*[;,)=({])");
    for (const std::string& line : lines)
        for (auto it = std::sregex_iterator(line.begin(), line.end(), declared); it != std::sregex_iterator(); ++it)
            if (!(*it)[1].matched && types.count((*it)[2].str())) names.insert((*it)[3].str());
}

bool isQuestion(const std::string& name) {
    static const std::regex r(R"(^(is|has|get|loaded|current)[A-Z_]?\w*$)");
    return std::regex_match(name, r);
}

/// A member of the configuration written: `config.name = …`, `config.name += …`, `++config.name`,
/// `config.name.member = …`, `config.name[i] = …`. The name comes first in the match.
const std::regex& configFieldWrite() {
    static const std::regex r(R"(\b(\w+)\s*(\.|->)\s*(\w+)((\s*\.\s*\w+|\s*\[[^\]]*\])*)\s*)"
                              R"((=[^=]|\+=|-=|\*=|/=|\|=|&=|\+\+|--))");
    return r;
}
const std::regex& configFieldStep() {
    static const std::regex r(R"((\+\+|--)\s*\b(\w+)\s*(\.|->)\s*(\w+))");
    return r;
}

/// The hand refreshes of one file: a call into the application after a handle was written, in the block that
/// wrote it (the braces are counted, strings aside).
void findRefreshesAfterWrites(const std::string& path, const std::vector<std::string>& lines,
                              const std::set<std::string>& receivers, std::vector<ScreenBreach>& breaches) {
    int depth = 0;
    int armedAt = -1;  // the depth of the block that wrote a handle; -1: none
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        std::smatch write;
        const bool writes = std::regex_search(line, write, handleWrite());
        // The calls after the line's first write, or all of the line's while a block that wrote is open.
        const auto from = writes ? line.begin() + write.position(0) + write.length(0) : line.begin();
        if (writes || armedAt >= 0) {
            for (auto it = std::sregex_iterator(from, line.end(), receiverCall()); it != std::sregex_iterator(); ++it)
                if (receivers.count((*it)[1].str()) && !isQuestion((*it)[3].str())) {
                    breaches.push_back({path, int(i + 1), ScreenRule::ManualRefresh, trimmed(line)});
                    break;
                }
        }
        const size_t writeAt = writes ? size_t(write.position(0)) : std::string::npos;
        bool inString = false;
        for (size_t k = 0; k < line.size(); ++k) {
            if (k == writeAt && armedAt < 0) armedAt = depth;
            const char ch = line[k];
            if (inString) {
                if (ch == '\\')
                    ++k;
                else if (ch == '"')
                    inString = false;
                continue;
            }
            if (ch == '"') {
                inString = true;
            } else if (ch == '{') {
                ++depth;
            } else if (ch == '}') {
                --depth;
                if (armedAt >= 0 && depth < armedAt) armedAt = -1;
            }
        }
    }
}

const char* ruleName(ScreenRule rule) {
    switch (rule) {
        case ScreenRule::WholeApplication:
            return "includes the whole application";
        case ScreenRule::EngineWrite:
            return "writes the engine";
        case ScreenRule::ManualRefresh:
            return "refreshes by hand";
        case ScreenRule::RawConfigWrite:
            return "writes a raw field of the configuration";
        case ScreenRule::GroupAccess:
            return "reaches the preset groups past their document";
        case ScreenRule::StoreWrite:
            return "takes the statistics store to write";
    }
    return "";
}

}  // namespace

std::vector<ScreenBreach> findScreenBreaches(const fs::path& root) {
    std::vector<ScreenBreach> breaches;
    const fs::path ui = root / "ui";
    if (!fs::is_directory(ui)) return breaches;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(ui)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    const std::set<std::string> settings = settingNames(root);
    // The collaborators as the shared records of ui/ name them (`RecorderServices::transport`), and every name
    // that is a call into the application anywhere.
    const std::set<std::string> types = applicationTypes(root);
    std::set<std::string> shared = applicationNames();
    for (const fs::path& file : files)
        if (file.extension() == ".h") addCollaboratorNames(codeLines(file), types, shared);
    for (const fs::path& file : files) {
        const std::string path = fs::relative(file, root).generic_string();
        const bool inShell = path.rfind("ui/shell/", 0) == 0;
        const std::vector<std::string> lines = codeLines(file);
        const std::vector<std::set<std::string>> namesAt = configNames(lines);
        std::vector<ScreenBreach> found;
        for (size_t i = 0; i < lines.size(); ++i) {
            bool named = false;
            for (const Pattern& p : patterns()) {
                if ((p.rule == ScreenRule::WholeApplication || p.rule == ScreenRule::StoreWrite) && inShell) continue;
                if (std::regex_search(lines[i], p.regex)) {
                    found.push_back({path, int(i + 1), p.rule, trimmed(lines[i])});
                    named = true;
                    break;
                }
            }
            if (named) continue;
            bool raw = false;
            const std::string line = configReached(lines[i]);
            const std::set<std::string>& names = namesAt[i];
            for (auto it = std::sregex_iterator(line.begin(), line.end(), configFieldWrite());
                 !raw && it != std::sregex_iterator(); ++it)
                raw = names.count((*it)[1].str()) && !settings.count((*it)[3].str());
            for (auto it = std::sregex_iterator(line.begin(), line.end(), configFieldStep());
                 !raw && it != std::sregex_iterator(); ++it)
                raw = names.count((*it)[2].str()) && !settings.count((*it)[4].str());
            if (raw) found.push_back({path, int(i + 1), ScreenRule::RawConfigWrite, trimmed(lines[i])});
        }
        // A line named already is not named again as a refresh.
        std::vector<ScreenBreach> refreshes;
        std::set<std::string> receivers = shared;
        addCollaboratorNames(lines, types, receivers);
        findRefreshesAfterWrites(path, lines, receivers, refreshes);
        for (const ScreenBreach& r : refreshes)
            if (std::none_of(found.begin(), found.end(), [&](const ScreenBreach& b) { return b.line == r.line; }))
                found.push_back(r);
        std::sort(found.begin(), found.end(),
                  [](const ScreenBreach& a, const ScreenBreach& b) { return a.line < b.line; });
        breaches.insert(breaches.end(), found.begin(), found.end());
    }
    return breaches;
}

std::vector<ScreenBreach> unallowed(const std::vector<ScreenBreach>& breaches,
                                    const std::vector<ScreenAllowance>& allowances) {
    const auto covers = [](const ScreenAllowance& a, const ScreenBreach& b) {
        return a.file == b.file && a.rule == b.rule;
    };
    std::vector<ScreenBreach> result;
    for (const ScreenBreach& b : breaches)
        if (std::none_of(allowances.begin(), allowances.end(), [&](const ScreenAllowance& a) { return covers(a, b); }))
            result.push_back(b);
    for (const ScreenAllowance& a : allowances)
        if (std::none_of(breaches.begin(), breaches.end(), [&](const ScreenBreach& b) { return covers(a, b); }))
            result.push_back({a.file, 0, a.rule, "allowed, but the file no longer does it: take it off the list"});
    return result;
}

std::string describe(const std::vector<ScreenBreach>& breaches) {
    std::ostringstream out;
    for (const ScreenBreach& b : breaches)
        out << b.file << ':' << b.line << ": " << ruleName(b.rule) << ": " << b.text << '\n';
    return out.str();
}

}  // namespace ov::tree
