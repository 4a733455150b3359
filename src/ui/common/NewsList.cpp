/*
 * Turns news items into a scrolling column of header, rich text and optional picture, and presents
 * it over a window. showRecent picks the items, sizes the list and shows it; the constructor
 * builds the labels, with bodyHtml making the text. Bodies are escaped piece by piece, so the only
 * markup in them is what NewsMarkup adds. Pictures arrive later through the network replies and
 * fill labels already in place. Links in the bodies end in follow, which checks the address before
 * passing it on.
 */
#include "ui/common/NewsList.h"

#include "ui/kit/Form.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace ov::ui {

namespace {

constexpr int kRegularWidth = 400, kCompactWidth = 270;
constexpr int kWindowMargin = 100;
constexpr int kHeaderHeight = 34;
constexpr int kPictureMax = 252;
constexpr int kTextPadding = 10;
const QColor kHeaderColor = QColor::fromRgbF(0.5f, 0.7f, 1.0f);
const QColor kCardColor = QColor::fromRgbF(0.0f, 0.0f, 0.15f, 0.8f);

}  // namespace

namespace {

constexpr QLatin1StringView kUpdateApp("UPDATE APP");
// Opens two elements that markup() closes after the remark; a change here has to be matched there.
const QString kRemarkStyle = QStringLiteral(R"(<i><span style="color:#9a9a9a">)");

/// The length of the web address that starts at `at`, or 0. It ends before white space, a quote or an angle
/// bracket, and leaves out a closing punctuation mark and a closing parenthesis that it did not open.
qsizetype addressLength(QStringView text, qsizetype at) {
    const QStringView rest = text.mid(at);
    if (!rest.startsWith(u"http://", Qt::CaseInsensitive) && !rest.startsWith(u"https://", Qt::CaseInsensitive))
        return 0;
    if (at > 0 && text[at - 1].isLetterOrNumber()) return 0;
    qsizetype end = 0;
    while (end < rest.size() && !rest[end].isSpace() && rest[end] != u'"' && rest[end] != u'<' && rest[end] != u'>')
        ++end;
    for (;;) {
        const QStringView address = rest.first(end);
        if (end > 0 && QStringView(u".,;:!?'").contains(address.back())) {
            --end;
        } else if (end > 0 && address.back() == u')' && address.count(u')') > address.count(u'(')) {
            --end;
        } else {
            break;
        }
    }
    const qsizetype scheme = rest.indexOf(u"://") + 3;
    return end > scheme ? end : 0;
}

/// Where the remark that opens at `at` closes: the next ")" when no "(" comes before it; -1 when none does.
qsizetype remarkEnd(QStringView text, qsizetype at) {
    // In "(a (b) c)" the first parenthesis meets another and gives -1, so it stays plain text, and
    // "(b)" becomes the remark. An empty "()" gives -1 too. A found position is thus at least 2,
    // which lets the caller test for > 0.
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        if (text[i] == u'(') return -1;
        if (text[i] == u')') return i > at + 1 ? i : -1;
    }
    return -1;
}

// Holds what one pass over a body must remember. The nested call for a remark works on the same
// object, so an "UPDATE APP" linked inside a remark is not linked again after it.
struct NewsMarkup {
    QString updateUrl;
    bool updateLinked = false;

    QString link(const QString& href, QStringView shown) const {
        // Both parts are escaped, as an address may hold "&". The two-argument arg() replaces in a
        // single pass, so a "%2" inside the address is left alone.
        return QStringLiteral("<a href=\"%1\">%2</a>").arg(href.toHtmlEscaped(), shown.toString().toHtmlEscaped());
    }

    /// `text` as rich text; `inRemark`: inside a remark already, which holds no other.
    QString markup(QStringView text, bool inRemark) {
        QString html;
        // The loop head doesn't advance; each branch moves `i` past what it used. Addresses are
        // tried first, so parentheses within one belong to it and don't open a remark.
        for (qsizetype i = 0; i < text.size();) {
            if (const qsizetype n = addressLength(text, i)) {
                html += link(text.mid(i, n).toString(), text.mid(i, n));
                i += n;
            } else if (!inRemark && text[i] == u'(' && remarkEnd(text, i) > 0) {
                const qsizetype end = remarkEnd(text, i);
                // The inner text goes through markup() again to find its links; with inRemark set,
                // the nesting stops at one level.
                html += kRemarkStyle + u'(' + markup(text.mid(i + 1, end - i - 1), true) + u')' +
                        QStringLiteral("</span></i>");
                i = end + 1;
            } else if (!updateLinked && !updateUrl.isEmpty() &&
                       text.mid(i).startsWith(kUpdateApp, Qt::CaseInsensitive)) {
                updateLinked = true;
                // Shows the words as the item spells them, not as the constant does.
                html += link(updateUrl, text.mid(i, kUpdateApp.size()));
                i += kUpdateApp.size();
            } else {
                html += text[i] == u'\n' ? QStringLiteral("<br>") : QString(text[i]).toHtmlEscaped();
                ++i;
            }
        }
        return html;
    }
};

}  // namespace

QString NewsList::bodyHtml(const QString& body, const QString& updateUrl) {
    // A new object for each body, so the update link is available once per item and not once per
    // list.
    NewsMarkup markup{updateUrl};
    return markup.markup(body, false);
}

NewsList::NewsList(std::vector<NewsItem> items, QNetworkAccessManager* network,
                   std::function<void(const QUrl&)> openUrl, QString updateUrl, QWidget* parent)
    : ViewController(parent), m_items(std::move(items)), m_openUrl(std::move(openUrl)) {
    setTitle(tr("Latest News"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(tr("Latest News"), this);
    title->setFont(Theme::font(FontRole::Title));
    title->setAlignment(Qt::AlignCenter);
    title->setMinimumHeight(metrics::kBarHeight);
    outer->addWidget(title);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    enableTouchScrolling(scroll);
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    for (const NewsItem& item : m_items) {
        auto* header = new QLabel(QString::fromStdString(item.title), content);
        header->setAutoFillBackground(true);
        QPalette hp = header->palette();
        hp.setColor(QPalette::Window, kHeaderColor);
        hp.setColor(QPalette::WindowText, QColor::fromRgbF(0, 0, 0, 0.9f));
        header->setPalette(hp);
        header->setFont(Theme::font(FontRole::Title, 0, QFont::Normal));
        header->setContentsMargins(14, 0, 10, 0);
        header->setMinimumHeight(kHeaderHeight);
        m_column->addWidget(header);
        auto* body = new QLabel(bodyHtml(QString::fromStdString(item.body), updateUrl), content);
        body->setTextFormat(Qt::RichText);
        body->setWordWrap(true);
        // With external opening on, QLabel would open links itself and not emit linkActivated, and
        // follow would be bypassed.
        body->setOpenExternalLinks(false);
        body->setTextInteractionFlags(Qt::TextBrowserInteraction);
        body->setContentsMargins(kTextPadding, 5, kTextPadding, 8);
        body->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        connect(body, &QLabel::linkActivated, this, &NewsList::follow);
        m_column->addWidget(body);
        const QUrl picture(QString::fromStdString(item.imageurl));
        if (network && isOpenableNewsUrl(picture)) {
            auto* image = new QLabel(content);
            image->setAlignment(Qt::AlignCenter);
            // Keeps 126 pixels of room while the picture loads.
            image->setMinimumHeight(kPictureMax / 2);
            image->setText(tr("Loading picture…"));
            m_column->addWidget(image);
            QNetworkReply* reply = network->get(QNetworkRequest(picture));
            QPointer<QLabel> target = image;
            // With the list as context, nothing runs for a reply that finishes after the list is
            // gone; `target` covers a label that goes before the list does.
            connect(reply, &QNetworkReply::finished, this, [reply, target] {
                // A reply must not be deleted directly inside its own finished signal, so this
                // waits for the event loop.
                reply->deleteLater();
                if (!target) return;
                QPixmap pm;
                if (reply->error() != QNetworkReply::NoError || !pm.loadFromData(reply->readAll())) {
                    target->hide();  // a picture that can't be had takes no room
                    return;
                }
                // In a label 270 wide the side is 250, in one 400 wide 252. The larger edge is
                // scaled to it, up or down: 1000 x 500 becomes 252 x 126.
                const int side = std::min(kPictureMax, target->width() - 2 * kTextPadding);
                target->setText({});
                target->setPixmap(pm.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            });
        }
    }
    m_column->addStretch(1);
    content->setAutoFillBackground(true);
    QPalette cp = content->palette();
    cp.setColor(QPalette::Window, kCardColor);
    content->setPalette(cp);
    // The content has its layout by now, which QScrollArea needs in order to show it; the scroll
    // area also takes ownership here.
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
}

QSize NewsList::preferredSize(QSize window) const {
    const int width = sizeClassFor(window) == SizeClass::Regular ? kRegularWidth : kCompactWidth;
    int height = metrics::kBarHeight;
    const QFontMetrics fm(Theme::font(FontRole::Body));
    for (const NewsItem& item : m_items) {
        // Measures the plain body, not its rich text, so the height is an estimate and scrolling
        // takes up the difference. The height of 100000 leaves the width as the only limit on
        // wrapping.
        const QRect text = fm.boundingRect(QRect(0, 0, width - 2 * kTextPadding, 100000), Qt::TextWordWrap,
                                           QString::fromStdString(item.body));
        // The 13 is the body label's top and bottom margins, 5 + 8, and has to follow them. Text
        // 40 high makes 34 + 40 + 13 = 87 for the item.
        height += kHeaderHeight + text.height() + 13;
        if (!item.imageurl.empty()) height += std::min(width - 2 * kTextPadding, kPictureMax) + 8;
    }
    return {width, std::min(height + 36, window.height() - kWindowMargin)};
}

void NewsList::follow(const QString& link) {
    const QUrl url(link);
    // The update link passes the same check as addresses found in a text. Without an opener the
    // click does nothing.
    if (isOpenableNewsUrl(url) && m_openUrl) m_openUrl(url);
}

NewsList* NewsList::showRecent(const NewsCollection& news, std::int64_t since, QWidget* window,
                               QNetworkAccessManager* network, std::function<void(const QUrl&)> openUrl,
                               QString updateUrl) {
    std::vector<NewsItem> items = newsItemsSince(news, since);
    if (items.empty() || !window) return nullptr;
    auto* list = new NewsList(std::move(items), network, std::move(openUrl), std::move(updateUrl));
    // The size depends on the window, so it is worked out and set before the list is presented.
    const QSize size = list->preferredSize(window->size());
    list->setPreferredContentSize(size);
    list->resize(size);
    Presentation::modal(list, window, true);
    return list;
}

}  // namespace ov::ui
