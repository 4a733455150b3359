#pragma once

#include <QString>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/MetronomeGroupDocument.h"
#include "model/MetroPreset.h"
#include "ui/common/DocumentBinding.h"

namespace ov::ui {

/// The preset editor as its sections reach it: the preset it shows and where that is, one named step of the
/// document on that preset, and the form built again.
class PresetEditing {
public:
    virtual int groupIndex() const = 0;
    virtual int presetIndex() const = 0;
    virtual const MetroPreset& preset() const = 0;
    /// One named step of the document; the preset is repaired and its maps and totals worked out again after
    /// `change`.
    virtual void edit(const QString& step, const std::function<void(MetroPreset&)>& change) = 0;
    /// The meter entry the length rows show at the next build (held to the preset's map then).
    virtual void showMeterEntry(int entry) = 0;
    /// Builds the form again once the current event is done (nothing while there is no form yet).
    virtual void rebuildForm() = 0;

protected:
    ~PresetEditing() = default;
};

/// What the rows of every section bind through: the shown preset's fields, one named step for each edit, and
/// the meter entry shown.
struct PresetRows {
    MetronomeGroupDocument& doc;
    int group = -1, preset = -1, entry = 0;
    std::function<const MetroMeterMapInfo&(const MetroPreset&)> meterAt;
    std::function<MetroMeterMapInfo&(MetroPreset&)> meterOf;

    template <class T>
    auto field(std::function<T(const MetroPreset&)> read, std::function<void(MetroPreset&, const T&)> write) const {
        return bindField(
            doc.presetField<T>(group, preset, std::move(read), [write = std::move(write)](MetroPreset& q, const T& v) {
                write(q, v);
                q.repair();
                // A ramp counted in bars ends where its bars do, whatever the edit did to the meter map.
                q.recalculate();
            }));
    }
    auto flag(bool MetroPreset::*member) const { return bindField(doc.presetField(group, preset, member)); }
};

/// The levels of a preset's sounds, shown in decibels from −40 (silent) to 0.
namespace presetlevels {
inline constexpr double kDbMin = -40, kDbMax = 0;
inline double toDb(float level) {
    return level > 0 ? std::clamp(20.0 * std::log10(double(level)), kDbMin, kDbMax) : kDbMin;
}
inline float fromDb(double db) { return db <= kDbMin ? 0.0f : float(std::pow(10.0, db / 20.0)); }
inline QString dbText(double db) { return QObject::tr("%1 dB").arg(std::lround(db)); }
}  // namespace presetlevels

}  // namespace ov::ui
