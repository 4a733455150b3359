/*
 * Shows the temperaments as self-painted rows in a scroll area and rebuilds the whole column when
 * something changes. Clicks, keys and bar buttons lead to methods such as activate(), deleteUser()
 * or setSelecting(), which change the store or the mode flags and then call reload(); that reads
 * the user names again, marks the rows and refreshes the bars. The callbacks of user rows and the
 * selection hold positions in m_user, not names, so a change to the user list must be followed by
 * a reload. Editors go onto the navigation stack and report back through their stored signal.
 */
#include "ui/tuner/TemperamentListScreen.h"

#include "app/TemperamentStore.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/FileChooser.h"
#include "ui/kit/Form.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"
#include "ui/tuner/TemperamentEditorScreen.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace ov::ui {

namespace {
constexpr int kSideMargin = 16;
constexpr int kIconSize = 24;
constexpr double kUnavailableOpacity = 0.3;
const QColor kMarkedText = colors::rgb(0.7, 0.9, 1.0, 0.9);

QString shownName(const std::string& name) { return QCoreApplication::translate("Temperaments", name.c_str()); }

/// Factory temperaments laid on fifths from A have nothing to show beyond their name.
bool hasDetails(const std::string& factoryName) { return factoryName.find("Perfect 5ths") == std::string::npos; }

/// A temperament's row: the mark, the name, the info button and, while editing, the delete button. A right
/// click offers deletion where the row can be deleted (touch has the edit mode); Delete deletes it from the keyboard.
class TemperamentRow : public QWidget {
public:
    // An unavailable row is disabled and takes no focus, which keeps its mouse and key handlers
    // from running. Title and mark are painted, not child widgets, so the accessible name and
    // description carry them for a screen reader.
    TemperamentRow(const QString& title, bool marked, bool available, QWidget* parent)
        : QWidget(parent), m_title(title), m_marked(marked) {
        setMinimumHeight(metrics::kRowHeight);
        // Hover tracking makes Qt repaint the row when the pointer enters or leaves, which the
        // underMouse() test in paintEvent() depends on.
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(available ? Qt::StrongFocus : Qt::NoFocus);
        setCursor(available ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setAccessibleRole(this, QAccessible::ListItem);
        setAccessiblePress(this);
        setAccessibleName(title);
        setAccessibleDescription(marked ? QObject::tr("Selected") : QString());
        setEnabled(available);
        m_layout = new QHBoxLayout(this);
        // The left margin keeps the buttons clear of the painted mark: 16 + 24 + 12 = 52, the same
        // x at which paintEvent() starts the text. The stretch pushes what is added after it to
        // the right edge.
        m_layout->setContentsMargins(kSideMargin + kIconSize + 12, 0, 4, 0);
        m_layout->addStretch(1);
    }
    void addInfo(std::function<void()> open) {
        auto* b = new Button(Icon::Info, QObject::tr("Details of %1").arg(m_title), this);
        b->onClick(std::move(open));
        m_layout->addWidget(b);
    }
    void addDelete(std::function<void()> remove) {
        onDelete = remove;
        auto* b = new Button(Icon::Delete, QObject::tr("Delete %1").arg(m_title), this);
        b->setKind(Button::Kind::Destructive);
        b->onClick(std::move(remove));
        // Position 0 puts the button left of the stretch. The margin shrinks to 4 because the
        // painted mark and name now start after the button, which m_deleteShown tells
        // paintEvent().
        m_layout->insertWidget(0, b);
        m_layout->setContentsMargins(4, 0, 4, 0);
        m_deleteShown = true;
    }
    bool marked() const { return m_marked; }
    // Either may be empty: the handlers test them first, so a row without onDelete offers no
    // deletion by key or context menu.
    std::function<void()> onActivate, onDelete;

protected:
    // Works from left to right with x as the running edge. The mark's place is kept free even in
    // an unmarked row, so the names line up.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) p.setOpacity(kUnavailableOpacity);
        if (underMouse() && isEnabled()) p.fillRect(rect().adjusted(0, 1, 0, 0), colors::kHover);
        int x = kSideMargin;
        if (m_deleteShown) x = 4 + metrics::kTouch + 8;
        if (m_marked)
            paintIcon(p, Icon::Check, QRectF(x, (height() - kIconSize) / 2.0, kIconSize, kIconSize), colors::kAccent);
        x += kIconSize + 12;
        int right = width() - 8;
        // The name must end before the buttons on the right, so a child in the right half pulls
        // the limit in to 8 pixels before its left edge: in a row 400 wide with a button at 350,
        // right falls from 392 to 342. The half-width test passes over the delete button at the
        // left, and the cast skips the layout, which is a child too.
        for (QObject* o : children())
            if (auto* w = qobject_cast<QWidget*>(o); w && w->x() > width() / 2) right = std::min(right, w->x() - 8);
        p.setFont(Theme::font(FontRole::Body, 16));
        p.setPen(m_marked ? kMarkedText : colors::kText);
        const QRect text(x, 0, right - x, height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(m_title, Qt::ElideRight, text.width()));
        if (Theme::showsFocus(this)) Theme::paintFocusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), 4);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onActivate) onActivate();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && onActivate) {
            onActivate();
        } else if ((e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) && onDelete) {
            onDelete();
        } else {
            QWidget::keyPressEvent(e);
        }
    }
    void contextMenuEvent(QContextMenuEvent*) override {
        if (!onDelete) return;
        auto* sheet = new ActionSheet(m_title);
        // The row may be gone (the list reloaded) by the time the sheet answers.
        sheet->addAction(
            QObject::tr("Delete"),
            [self = QPointer<TemperamentRow>(this)] {
                if (self && self->onDelete) self->onDelete();
            },
            ActionStyle::Destructive, Icon::Delete);
        sheet->addAction(QObject::tr("Cancel"), {}, ActionStyle::Cancel);
        sheet->show(this);
    }

private:
    QString m_title;
    bool m_marked;
    bool m_deleteShown = false;
    QHBoxLayout* m_layout;
};

QLabel* header(const QString& text) {
    auto* h = new QLabel(text.toUpper());
    h->setFont(Theme::font(FontRole::Caption, 0, QFont::DemiBold));
    Theme::setTextColor(h, colors::kCaption);
    h->setContentsMargins(kSideMargin, 0, kSideMargin, 6);
    h->setAccessibleName(text);
    return h;
}

// The default chooser. It splits the suggested path into folder and name for the dialog and drops
// an empty answer, so chosen runs only with a real path. The lambda holds its own copy of the
// callback and does not depend on this call still being active.
void chooseFileWithDialog(QWidget* over, const QString& suggested, std::function<void(const QString&)> chosen) {
    FileChoice choice;
    choice.mode = FileChoice::Mode::Save;
    choice.title = QObject::tr("Export Temperaments");
    choice.folder = QFileInfo(suggested).absolutePath();
    choice.name = QFileInfo(suggested).fileName();
    choice.patterns = {QStringLiteral("*.ovtemp")};
    choice.defaultSuffix = QStringLiteral("ovtemp");
    chooseFile(over, choice, [chosen](const QString& file) {
        if (!file.isEmpty()) chosen(file);
    });
}
}  // namespace

TemperamentListScreen::TemperamentListScreen(OVConfig& config, TemperamentStore& temperaments,
                                             std::filesystem::path exportFolder, QWidget* parent)
    : ViewController(parent),
      m_config(config),
      m_temperaments(temperaments),
      m_exportFolder(std::move(exportFolder)),
      m_chooseFile(chooseFileWithDialog) {
    setTitle(tr("Temperaments"));
}

void TemperamentListScreen::viewDidLoad() {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);  // what it holds takes the focus, not the pane
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    enableTouchScrolling(m_scroll);
    l->addWidget(m_scroll);
    // The factory names are read once and kept; reload() fetches only the user names again. This
    // list and m_scroll must both be set before the first reload().
    m_factory = m_temperaments.catalogue().getTemperaments();
    reload();
    setPreferredContentSize(QSize(400, 600));
}

void TemperamentListScreen::viewWillAppear() {
    // The editor may have stored or renamed one.
    if (m_scroll) reload();
}

int TemperamentListScreen::rowCount(Section section) const {
    return int(section == Section::User ? m_user.size() : m_factory.size());
}

QWidget* TemperamentListScreen::row(Section section, int index) const {
    const QList<QWidget*>& rows = section == Section::User ? m_userRows : m_factoryRows;
    return index >= 0 && index < rows.size() ? rows[index] : nullptr;
}

// The cast holds because both row builders in reload() make TemperamentRow objects. The mark was
// fixed when the row was built, so the answer reflects the last reload().
bool TemperamentListScreen::isMarked(Section section, int index) const {
    auto* r = static_cast<TemperamentRow*>(row(section, index));
    return r && r->marked();
}

void TemperamentListScreen::reload() {
    m_user = m_temperaments.catalogue().getUserTemperaments();
    const std::string& current = m_config.custom_temperament;
    // Positions past the end of a shortened list are dropped: with 0 and 3 selected and three
    // names left, only 0 stays.
    std::erase_if(m_selection, [this](int i) { return i >= int(m_user.size()); });

    const int scroll = m_content ? m_scroll->verticalScrollBar()->value() : 0;
    if (m_content) {
        // setWidget() would destroy the current content at once, so it is taken out first and left
        // to deleteLater().
        m_scroll->takeWidget();
        m_content->hide();
        m_content->deleteLater();  // a row's own click may be what led here
    }
    m_userRows.clear();
    m_factoryRows.clear();
    m_content = new QWidget;
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(kSideMargin, kSideMargin, kSideMargin, kSideMargin);
    m_column->setSpacing(0);

    // Adds one card of rows under an optional title. The rows are collected in the order of the
    // names, so an index into rows is also an index into the matching name list, as row() expects.
    auto addSection = [this](const QString& title, QList<QWidget*>& rows, auto&& make, int count) {
        if (!title.isEmpty()) m_column->addWidget(header(title));
        auto* card = new Card;
        card->setSeparatorInset(kSideMargin);
        auto* cl = new QVBoxLayout(card);
        cl->setContentsMargins(0, 0, 0, 0);
        cl->setSpacing(0);
        for (int i = 0; i < count; ++i) {
            QWidget* r = make(i, card);
            cl->addWidget(r);
            rows.push_back(r);
        }
        m_column->addWidget(card);
    };
    const bool hasUser = !m_user.empty();
    if (hasUser) {
        addSection(
            tr("Custom"), m_userRows,
            [&](int i, QWidget* card) {
                const bool marked = m_selecting
                                        ? std::find(m_selection.begin(), m_selection.end(), i) != m_selection.end()
                                        : m_user[size_t(i)] == current;
                auto* r = new TemperamentRow(shownName(m_user[size_t(i)]), marked, true, card);
                r->onActivate = [this, i] { activate(Section::User, i); };
                r->addInfo([this, i] { openDetails(Section::User, i); });
                // Outside select mode the Delete key and the context menu work even when editing
                // is off; editing adds the visible button. In select mode neither is set up, and
                // deletion goes through the toolbar.
                if (!m_selecting) {
                    r->onDelete = [this, i] { deleteUser(i); };
                    if (m_editing) r->addDelete([this, i] { deleteUser(i); });
                }
                return r;
            },
            int(m_user.size()));
        m_column->addSpacing(24);
    }
    // Without user temperaments the factory card stands alone and needs no title. Its rows are
    // disabled in select mode because only user temperaments can be selected.
    addSection(
        hasUser ? tr("Defaults") : QString(), m_factoryRows,
        [&](int i, QWidget* card) {
            const std::string& name = m_factory[size_t(i)];
            auto* r = new TemperamentRow(shownName(name), name == current, !m_selecting, card);
            r->onActivate = [this, i] { activate(Section::Factory, i); };
            if (hasDetails(name)) r->addInfo([this, i] { openDetails(Section::Factory, i); });
            return r;
        },
        int(m_factory.size()));
    m_column->addStretch(1);
    m_scroll->setWidget(m_content);
    m_scroll->verticalScrollBar()->setValue(scroll);
    updateBars();
}

void TemperamentListScreen::updateBars() {
    if (m_selecting) {
        setRightItems({BarItem::textButton(tr("Done"), [this] { setSelecting(false); })});
        const bool any = !m_selection.empty();
        // Comparing sizes is enough: activate() toggles a position and selectAll() starts from an
        // empty list, so no position is in the selection twice.
        const bool all = !m_user.empty() && m_selection.size() == m_user.size();
        BarItem share = BarItem::button(Icon::Share, tr("Export to a File"), [this] { exportSelected(); });
        share.enabled = any;
        BarItem trash = BarItem::button(Icon::Delete, tr("Delete Selected"), [this] { confirmDeleteSelected(); });
        trash.enabled = any;
        BarItem choose = all ? BarItem::textButton(tr("Select None"), [this] { selectAll(false); })
                             : BarItem::textButton(tr("Select All"), [this] { selectAll(true); });
        setToolbarItems({share, BarItem::space(), choose, BarItem::space(), trash});
    } else {
        setRightItems({BarItem::textButton(tr("Select"), [this] { setSelecting(true); })});
        BarItem edit = BarItem::button(Icon::Edit, m_editing ? tr("Done Editing") : tr("Edit"),
                                       [this] { setEditing(!m_editing); });
        edit.checked = m_editing;
        // An empty list has nothing to edit, but the button stays usable while editing is on, so
        // that the mode can be left.
        edit.enabled = !m_user.empty() || m_editing;
        setToolbarItems(
            {edit, BarItem::space(), BarItem::button(Icon::Add, tr("New Temperament"), [this] { addNew(); })});
    }
}

// In select mode a click toggles a user row and leaves the store alone; otherwise it chooses the
// temperament, and the reload moves the mark.
void TemperamentListScreen::activate(Section section, int index) {
    if (m_selecting) {
        if (section != Section::User || index < 0 || index >= int(m_user.size())) return;
        auto it = std::find(m_selection.begin(), m_selection.end(), index);
        if (it == m_selection.end())
            m_selection.push_back(index);
        else
            m_selection.erase(it);
        reload();
        return;
    }
    const std::vector<std::string>& list = section == Section::User ? m_user : m_factory;
    if (index >= 0 && index < int(list.size())) m_temperaments.choose(list[size_t(index)]);
    reload();
}

// The name is looked up in the catalogue again, so one that is no longer there opens nothing.
void TemperamentListScreen::openDetails(Section section, int index) {
    if (!navigation() || m_selecting) return;
    const QuilAudio::QuilUtility& catalogue = m_temperaments.catalogue();
    if (section == Section::User && index >= 0 && index < int(m_user.size())) {
        if (const auto* t = catalogue.getUserTemperament(m_user[size_t(index)]))
            pushEditor(new TemperamentEditorScreen(m_temperaments, t, TemperamentEditorScreen::Mode::EditUser));
    } else if (section == Section::Factory && index >= 0 && index < int(m_factory.size())) {
        if (const auto* t = catalogue.getDefaultTemperament(m_factory[size_t(index)]))
            pushEditor(new TemperamentEditorScreen(m_temperaments, t, TemperamentEditorScreen::Mode::ViewFactory));
    }
}

// Takes over the editor: it goes to the navigation controller, or is deleted here when there is
// none. With this as the context object, the connection ends when the list is destroyed.
void TemperamentListScreen::pushEditor(TemperamentEditorScreen* editor) {
    NavigationController* nav = navigation();
    if (!nav) {
        delete editor;
        return;
    }
    // The editor stores as it goes away, after this list has reappeared.
    connect(editor, &TemperamentEditorScreen::stored, this, [this] { reload(); });
    nav->push(editor);
}

// Only the toolbar is refreshed here; the rows lose their delete buttons at the next reload(),
// such as the one in viewWillAppear().
void TemperamentListScreen::addNew() {
    m_editing = false;
    pushEditor(new TemperamentEditorScreen(m_temperaments, nullptr, TemperamentEditorScreen::Mode::New));
    updateBars();
}

void TemperamentListScreen::deleteUser(int index) {
    if (index < 0 || index >= int(m_user.size())) return;
    m_temperaments.remove(m_user[size_t(index)]);
    // m_user still holds the names from before the removal, so a size of 1 means that the last one
    // has just gone and editing has nothing left to act on.
    if (m_user.size() == 1) m_editing = false;
    reload();
}

void TemperamentListScreen::setEditing(bool on) {
    m_editing = on && !m_user.empty();
    reload();
}

void TemperamentListScreen::setSelecting(bool on) {
    m_selecting = on;
    m_editing = false;
    m_selection.clear();
    reload();
}

// Selecting none empties the selection but stays in select mode; setSelecting(false) is what
// leaves it.
void TemperamentListScreen::selectAll(bool all) {
    m_selecting = true;
    m_selection.clear();
    if (all)
        for (int i = 0; i < int(m_user.size()); ++i)
            m_selection.push_back(i);
    reload();
}

void TemperamentListScreen::confirmDeleteSelected() {
    if (m_selection.empty()) return;
    auto* alert = new Alert(tr("Confirm Delete"));
    alert->addAction(
        m_selection.size() < 2 ? tr("Delete Temperament") : tr("Delete Temperaments"), [this] { deleteSelected(); },
        ActionStyle::Destructive);
    alert->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
    alert->show(this);
}

void TemperamentListScreen::deleteSelected() {
    if (m_selection.empty()) return;
    m_temperaments.removeAt(m_selection);
    // The rows have moved up: the numbers no longer name what was selected.
    m_selection.clear();
    reload();
}

// The answer may come after this screen is gone, so the callback holds a guarded pointer and then
// does nothing. The selection is not captured: writeExport() reads it when the path arrives.
void TemperamentListScreen::exportSelected() {
    if (m_selection.empty() || !m_chooseFile) return;
    const std::filesystem::path folder = m_exportFolder;
    const QString suggested = QString::fromStdString((folder / "Temperaments.ovtemp").string());
    QPointer<TemperamentListScreen> self(this);
    m_chooseFile(this, suggested, [self](const QString& path) {
        if (self) self->writeExport(path);
    });
}

void TemperamentListScreen::writeExport(const QString& path) {
    if (path.isEmpty()) return;
    // The selection is in click order. A sorted copy passes the positions in list order, so clicks
    // on 3, 0 and 2 are exported as 0, 2 and 3, and m_selection stays as it was.
    std::vector<int> positions = m_selection;
    std::sort(positions.begin(), positions.end());
    std::string error;
    if (!m_temperaments.exportUser(positions, path.toStdString(), &error)) {
        // Both values go into one arg() call, so a percent sign and digit inside the path are not
        // taken for the second placeholder.
        auto* alert =
            new Alert(tr("Export Failed"),
                      tr("The temperaments could not be written to %1: %2").arg(path, QString::fromStdString(error)));
        alert->addAction(tr("OK"), {}, ActionStyle::Cancel);
        alert->show(this);
        return;
    }
    Presentation::tip(tr("Exported to %1").arg(QFileInfo(path).fileName()), this);
}

}  // namespace ov::ui
