#pragma once

#include "ui/kit/ViewController.h"

#include <functional>

namespace ov::ui {

class WheelPicker;
class Presentation;

/// Wheels for a duration in hours (optional), minutes and seconds, the seconds in steps of `secondsInterval`.
/// A picked duration is never zero: all wheels at 0 move the seconds to one step.
class CustomDurationPicker : public QWidget {
    Q_OBJECT
public:
    explicit CustomDurationPicker(QWidget* parent = nullptr);
    void setUseHours(bool on);
    bool useHours() const { return m_useHours; }
    void setSecondsInterval(int step);  ///< takes effect with the next reload or time
    int secondsInterval() const { return m_step; }
    /// Shows a duration without reporting it.
    void setPickerTimeInSeconds(double seconds);
    double getPickerTimeInSeconds() const { return m_hours * 3600.0 + m_mins * 60.0 + m_secs; }
    WheelPicker* wheels() const { return m_wheels; }
    /// Picks row `row` of column `column` as the user would.
    void pick(int column, int row);

signals:
    void durationPickerDidChange(double seconds);

private:
    void reload();
    WheelPicker* m_wheels;
    bool m_useHours = false;
    int m_step = 1;
    qint64 m_hours = 0, m_mins = 0, m_secs = 0;
};

/// A duration picker with a Done button, opened at a field in place of the keyboard. Done asks `shouldReturn`
/// (none: yes) and then takes the focus from the field and closes.
class CustomDurationPickerInputView : public ViewController {
    Q_OBJECT
public:
    explicit CustomDurationPickerInputView(QWidget* keyInput = nullptr, QWidget* parent = nullptr);
    CustomDurationPicker* picker() const { return m_picker; }
    void setKeyInput(QWidget* w) { m_keyInput = w; }
    /// The stored field, or else the widget that has the focus now.
    QWidget* keyInput() const;
    std::function<bool()> shouldReturn;
    Presentation* showAt(QWidget* anchor);
    void done();

signals:
    void durationPickerInputDidChange(double seconds);

private:
    CustomDurationPicker* m_picker;
    QPointer<QWidget> m_keyInput;
};

}  // namespace ov::ui
