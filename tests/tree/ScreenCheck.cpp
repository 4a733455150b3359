#include "ScreenCheck.h"

#include "TreeText.h"

#include <algorithm>
#include <fstream>
#include <regex>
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
                    R"(|(\.|->)\s*(metroGroups|basicGroup|automatePreset|basicAutomatePreset|met_preset_clipboard)\b)"
                    R"(|\bconst_cast\s*<\s*(ov::)?OVConfig\b)")},
    };
    return all;
}

const char* ruleName(ScreenRule rule) {
    switch (rule) {
        case ScreenRule::WholeApplication:
            return "includes the whole application";
        case ScreenRule::EngineWrite:
            return "writes the engine";
        case ScreenRule::ManualRefresh:
            return "refreshes by hand";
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
    for (const fs::path& file : files) {
        const std::string path = fs::relative(file, root).generic_string();
        const bool inShell = path.rfind("ui/shell/", 0) == 0;
        const std::vector<std::string> lines = codeLines(file);
        for (size_t i = 0; i < lines.size(); ++i)
            for (const Pattern& p : patterns()) {
                if ((p.rule == ScreenRule::WholeApplication || p.rule == ScreenRule::StoreWrite) && inShell) continue;
                if (std::regex_search(lines[i], p.regex)) {
                    breaches.push_back({path, int(i + 1), p.rule, trimmed(lines[i])});
                    break;
                }
            }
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
