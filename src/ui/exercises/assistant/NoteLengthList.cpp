/*
 * Shows the exercise's note lengths as a grouped list with small drawn rhythms and carries the
 * choices to the assistant. Row ids share one number range: 0 and up are note-length codes,
 * negative ones are rows with a task of their own. A choice goes from the row's id to a call on
 * the assistant and then to fill(), which reads the exercise again and replaces the rows, so the
 * list keeps no settings itself. The sub-menus follow the same order: set first, then fill().
 * Names come from the fixed tables and otherwise from the catalogue of rhythms.
 */
#include "ui/exercises/assistant/NoteLengthList.h"

#include <QIconEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <span>

#include "app/ExerciseAssistant.h"
#include "app/metronome/MeterTexts.h"
#include "model/DroneSequencePreset.h"
#include "model/ExerciseBuilder.h"
#include "model/MeterSubdivInfo.h"
#include "ui/controls/RhythmPicture.h"
#include "ui/kit/DropdownMenu.h"
#include "ui/kit/ListView.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"

namespace ov::ui {
namespace {

constexpr int kLengthRowHeight = 48;
constexpr int kLengthTextSize = 15;
constexpr int kLengthListWidth = 320;
constexpr int kLengthListHeight = 560;
/// The list's rows that are no length.
enum LengthListRow { kUseSeveral = -1, kFirstNote = -2, kLastNote = -3, kEndingRest = -4, kRepeatCount = -5 };

/// The note lengths of the note-length list: the single lengths of the exercises' codes 0 … 6, then the
/// metronome's rhythms, the articulated ones by name.
struct LengthRow {
    // The value the exercise stores for the length, which also serves as the id of its row.
    int code;
    const char* name;
};
constexpr LengthRow kLengths[] = {{0, QT_TRANSLATE_NOOP("NoteLengthList", "Whole Notes")},
                                  {1, QT_TRANSLATE_NOOP("NoteLengthList", "Half Notes")},
                                  {2, QT_TRANSLATE_NOOP("NoteLengthList", "Quarter Notes")},
                                  {3, QT_TRANSLATE_NOOP("NoteLengthList", "Eighth Notes")},
                                  {4, QT_TRANSLATE_NOOP("NoteLengthList", "Eighth Triplets")},
                                  {5, QT_TRANSLATE_NOOP("NoteLengthList", "Sixteenth Notes")},
                                  {6, QT_TRANSLATE_NOOP("NoteLengthList", "Sixteenth Sextuplets")}};
// These codes lie in the catalogue's range too; noteLengthName() searches the tables first, so the
// names given here win.
constexpr LengthRow kArticulations[] = {{170, QT_TRANSLATE_NOOP("NoteLengthList", "Non-Legato")},
                                        {307, QT_TRANSLATE_NOOP("NoteLengthList", "Portato (long lifted)")},
                                        {161, QT_TRANSLATE_NOOP("NoteLengthList", "Portato (short lifted)")},
                                        {304, QT_TRANSLATE_NOOP("NoteLengthList", "Staccato (short)")},
                                        {227, QT_TRANSLATE_NOOP("NoteLengthList", "Staccatissimo (very short)")}};
// Rhythms without a name in the tables above: their titles are asked of the catalogue. The rows
// follow the order given here.
constexpr int kRhythms[] = {158, 300, 216, 550, 551, 552, 553, 554, 555, 556};
constexpr int kSyncopations[] = {159, 302, 301, 303, 305, 306, 218, 219, 220, 221, 222, 223, 224, 225, 226};
/// The meter the rhythms' pictures are drawn in: they are the rhythms of one beat.
constexpr int kPictureMeter = 203;
constexpr QSize kRhythmPicture{56, 28};

/// The rhythm a note-length code plays, as its picture: codes 0 … 6 their note's beat figure, codes of 100 and more
/// the subdivision's rhythm (none without the catalogue, or for a code it lacks).
QList<RhythmNote> noteLengthRhythm(int code, const MeterSubdivInfo* meters) {
    // Makes equal notes, undotted and all in beam group 0: (8, 3, 3) is a triplet of three
    // eighths, and a tuplet of 0 marks a plain group.
    const auto group = [](int denominator, int count, int tuplet) {
        QList<RhythmNote> notes;
        for (int i = 0; i < count; ++i)
            notes.append({denominator, 0, false, 0, tuplet});
        return notes;
    };
    switch (code) {
        case 0:
            return {{1}};
        case 1:
            return {{2}};
        case 2:
            return {{4}};
        case 3:
            return group(8, 2, 0);
        case 4:
            return group(8, 3, 3);
        case 5:
            return group(16, 4, 0);
        case 6:
            return group(16, 6, 6);
        default:
            break;
    }
    // Codes between 6 and the first rhythm code have no figure. The empty list makes
    // noteLengthPicture() return a null icon.
    if (code < kFirstRhythmCode || !meters) return {};
    QList<RhythmNote> notes;
    for (const RhythmGlyph& g : subdivPicture(*meters, code, kPictureMeter))
        notes.append({g.denominator, g.dots, g.rest, g.beamGroup, g.tuplet});
    return notes;
}

/// A picture of a rhythm in the text colour (the caption's when disabled), drawn at whatever size it is asked for.
class RhythmIconEngine final : public QIconEngine {
public:
    explicit RhythmIconEngine(QList<RhythmNote> notes) : m_notes(std::move(notes)) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QRectF r(rect);
        // A lone note stands in the middle rather than at the left edge.
        if (m_notes.size() == 1) {
            // A 56 by 28 cell gives a width of 28 × 0.34 = 9.52, starting at about 23.2; the
            // minimum keeps the note inside a rect narrower than that.
            const double w = std::min(r.width(), r.height() * 0.34);
            r = QRectF(r.center().x() - w / 2, r.top(), w, r.height());
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        paintRhythm(*painter, r, m_notes, mode == QIcon::Disabled ? colors::kCaption : colors::kText);
        painter->restore();
    }
    QIconEngine* clone() const override { return new RhythmIconEngine(m_notes); }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        // A new pixmap's pixels are undefined, so it is cleared first; otherwise stray colours
        // could show around the notes.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(), size), mode, state);
        return pm;
    }

private:
    QList<RhythmNote> m_notes;
};

}  // namespace

QIcon noteLengthPicture(int code, const MeterSubdivInfo* meters) {
    QList<RhythmNote> notes = noteLengthRhythm(code, meters);
    return notes.isEmpty() ? QIcon() : QIcon(new RhythmIconEngine(std::move(notes)));
}

QString noteLengthName(int code, const MeterSubdivInfo* meters) {
    // The two tables differ in length and so in type; as spans they can go through one loop.
    for (const auto& rows : {std::span<const LengthRow>(kLengths), std::span<const LengthRow>(kArticulations)})
        for (const LengthRow& r : rows)
            if (r.code == code) return NoteLengthList::tr(r.name);
    if (code >= kFirstRhythmCode && meters) return QString::fromStdString(meters->textForSubdiv(code, kPictureMeter));
    return {};
}

NoteLengthList::NoteLengthList(ExerciseAssistant& assistant, const MeterSubdivInfo* meters, QObject* parent)
    : QObject(parent), m_assistant(assistant), m_meters(meters) {}

void NoteLengthList::show(QWidget* anchor) {
    m_anchor = anchor;
    auto* list = new ListView(ListView::Style::Grouped);
    list->setTitle(tr("Note Length"));
    list->setRowHeight(kLengthRowHeight);
    list->setTextSize(kLengthTextSize);
    list->setPictureSize(kRhythmPicture);
    // Must be set before fill(), which returns at once without a list. As a QPointer it turns null
    // when the list is destroyed.
    m_list = list;
    fill();
    // The list stays up: several lengths are chosen in a row, and the four rows that open a list of their own
    // change nothing by themselves.
    connect(list, &ListView::selected, this, [this, list](ListIndex index) {
        ExerciseAssistant& a = m_assistant;
        // The row's id and not its position decides what happens, so rows can be moved without a
        // change here.
        const int id = list->row(index).id.toInt();
        switch (id) {
            case kUseSeveral:
                a.toggleSeveralNoteLengths();
                break;
            case kFirstNote:
            case kLastNote:
                showEdgeLengthMenu(id == kFirstNote);
                // Nothing has changed yet, so this returns past the fill() below; the menu calls
                // fill() itself after a choice.
                return;
            case kEndingRest:
                showEndingRestMenu();
                return;
            case kRepeatCount:
                showRepeatMenu();
                return;
            default:
                // Keeps a negative id without a case of its own from being taken for a note
                // length.
                if (id >= 0) a.chooseNoteLength(id);
                break;
        }
        fill();
    });
    // The height is measured after fill() has put the rows in. It is rounded up so that the last
    // row is not cut by a fraction, and capped: 400.2 gives 401, 900 gives 560.
    list->setPreferredContentSize(
        {kLengthListWidth, std::min(kLengthListHeight, int(std::ceil(list->contentHeight())))});
    PopoverOptions o;
    o.anchor = anchor;
    Presentation::popover(list, o);
}

void NoteLengthList::fill() {
    if (!m_list) return;
    const AutoScaleSettings& s = m_assistant.exercise().autoScale;
    const MeterSubdivInfo* meters = m_meters;
    // There is no separate flag for the use of several lengths: a list that is not empty means
    // that mode.
    const bool several = !s.NoteLengthList.empty();
    const auto codeRow = [&](int code, QString title) {
        ListRow row{std::move(title), {}, {}, noteLengthPicture(code, meters)};
        row.id = code;
        // In the mode for several lengths a stored order of 3, 5 checks code 5 and numbers it 2; a
        // code present twice would show its first place. With a single length, note_length_id
        // alone decides the check mark.
        const auto at = std::find(s.NoteLengthList.begin(), s.NoteLengthList.end(), code);
        const bool checked = several ? at != s.NoteLengthList.end() : s.note_length_id == code;
        if (checked) row.accessory = Accessory::Check;
        if (several && at != s.NoteLengthList.end())
            row.detail = QString::number(int(at - s.NoteLengthList.begin()) + 1);
        return row;
    };
    const auto idRow = [](QString title, int id, Accessory accessory, QString detail = {}, QIcon picture = {}) {
        ListRow row{std::move(title), std::move(detail), {}, std::move(picture), accessory};
        row.id = id;
        return row;
    };
    QList<ListSection> sections;
    sections.append({tr("Note Lengths / Patterns"),
                     {},
                     {idRow(tr("Use Multiple"), kUseSeveral, several ? Accessory::Check : Accessory::None)}});
    // The two rest settings combine: 4 beats read "4", or "4 (bar)" when the last bar is completed
    // too; with no beats the text is "To Bar" or "None".
    const int beats = int(std::lround(s.end_rest_beats));
    const QString rest = s.end_rest_beats != 0.0f
                             ? (s.pad_rests_bar ? tr("%1 (bar)").arg(beats) : QString::number(beats))
                             : (s.pad_rests_bar ? tr("To Bar") : tr("None"));
    // -1 stands for the main length, so the row then shows the picture of note_length_id.
    const auto edge = [&](int code) { return noteLengthPicture(code == -1 ? int(s.note_length_id) : code, meters); };
    sections.append({{},
                     {},
                     {idRow(tr("First Note"), kFirstNote, Accessory::Disclosure, {}, edge(s.first_note_length_id)),
                      idRow(tr("Last Note"), kLastNote, Accessory::Disclosure, {}, edge(s.last_note_length_id)),
                      idRow(tr("Ending Rest"), kEndingRest, Accessory::Disclosure, rest),
                      idRow(tr("Repeat Count"), kRepeatCount, Accessory::Disclosure, QString::number(s.repeat_note))}});
    ListSection single, articulated, rhythms, syncopated;
    for (const LengthRow& r : kLengths)
        single.rows.append(codeRow(r.code, tr(r.name)));
    for (const LengthRow& r : kArticulations)
        articulated.rows.append(codeRow(r.code, tr(r.name)));
    // Without the catalogue these rows have an empty title and no picture, but still carry their
    // code as id.
    for (int code : kRhythms)
        rhythms.rows.append(codeRow(code, noteLengthName(code, meters)));
    for (int code : kSyncopations)
        syncopated.rows.append(codeRow(code, noteLengthName(code, meters)));
    sections << single << articulated << rhythms << syncopated;
    // Replaces the sections as a whole, so no check mark or number of an earlier choice can
    // remain.
    m_list->setSections(std::move(sections));
}

QWidget* NoteLengthList::subListAnchor() const {
    // The guarded pointer is null once the list is destroyed, which leaves the button as the
    // anchor.
    if (m_list) return m_list;
    return m_anchor;
}

void NoteLengthList::showEdgeLengthMenu(bool first) {
    ExerciseAssistant& a = m_assistant;
    const AutoScaleSettings& s = a.exercise().autoScale;
    const int current = first ? s.first_note_length_id : s.last_note_length_id;
    auto* menu = new DropdownMenu;
    menu->setPictureSize(kRhythmPicture);
    menu->addItem({tr("Use Main"),
                   [this, &a, first] {
                       // The setting must change before fill() reads it. If the list is gone by
                       // then, fill() does nothing and the choice still counts.
                       a.setEdgeNoteLength(first, -1);
                       fill();
                   },
                   Icon::None,
                   {},
                   current == -1});
    for (const LengthRow& r : kLengths) {
        // Worked out here and captured by value below, because the row is painted after this
        // function has returned.
        const QList<RhythmNote> rhythm = noteLengthRhythm(r.code, m_meters);
        menu->addItem({tr(r.name),
                       [this, &a, first, code = r.code] {
                           a.setEdgeNoteLength(first, code);
                           fill();
                       },
                       Icon::None,
                       [rhythm](QPainter& p, const QRectF& rect) { paintRhythm(p, rect, rhythm, colors::kText); },
                       current == r.code});
    }
    menu->popup(subListAnchor());
}

void NoteLengthList::showEndingRestMenu() {
    ExerciseAssistant& a = m_assistant;
    const AutoScaleSettings& s = a.exercise().autoScale;
    auto* menu = new DropdownMenu;
    // A rest outside these choices, such as 5 beats, leaves none of them checked. The comparison
    // below allows a difference of less than 0.001, as the setting is a float.
    const std::pair<int, QString> rows[] = {{0, tr("None")},    {1, tr("1 Beat")},  {2, tr("2 Beats")},
                                            {3, tr("3 Beats")}, {4, tr("4 Beats")}, {8, tr("8 Beats")}};
    for (const auto& [beats, text] : rows)
        menu->addItem({text,
                       [this, &a, b = beats] {
                           // b is the action's own copy of the number, since the loop's binding is
                           // gone when the entry is chosen.
                           a.setEndingRest(float(b));
                           fill();
                       },
                       Icon::None,
                       {},
                       std::fabs(s.end_rest_beats - float(beats)) < 0.001f});
    // A switch beside the beats and not one more choice among them, so it can be checked together
    // with a number of beats.
    menu->addItem({tr("Complete last measure"),
                   [this, &a] {
                       a.toggleCompleteLastBar();
                       fill();
                   },
                   Icon::None,
                   {},
                   s.pad_rests_bar});
    menu->popup(subListAnchor());
}

void NoteLengthList::showRepeatMenu() {
    ExerciseAssistant& a = m_assistant;
    const int current = a.exercise().autoScale.repeat_note;
    auto* menu = new DropdownMenu;
    // The check mark compares with the count read as the menu was built; a stored value outside 1
    // to 8 leaves no row checked.
    for (int n = 1; n <= 8; ++n)
        menu->addItem({QString::number(n),
                       [this, &a, n] {
                           a.setNoteRepeats(n);
                           fill();
                       },
                       Icon::None,
                       {},
                       current == n});
    menu->popup(subListAnchor());
}

}  // namespace ov::ui
