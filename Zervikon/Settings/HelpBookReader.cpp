#include "Zervikon/Settings/HelpBookReader.h"

#include "Zervikon/Model/WorkStep.h"

#include <QTextBrowser>

namespace zv {

HelpBookReader::HelpBookReader(const QString& bookLocation, QObject* parent)
    : QObject(parent), book_(bookLocation), view_(new QTextBrowser)
{
    view_->setObjectName(QStringLiteral("help-page"));
    view_->setFrameShape(QFrame::NoFrame);
    // Every link goes through followLink(): the view never opens anything by itself.
    view_->setOpenLinks(false);
    view_->setOpenExternalLinks(false);
    view_->document()->setDocumentMargin(24);
    // Links are coloured when a page is read, from no palette of the window: the app's magenta
    // reads on light and dark pages alike.
    view_->document()->setDefaultStyleSheet(QStringLiteral("a { color: %1; }").arg(accent(WorkStep::marking).name()));
    connect(view_, &QTextBrowser::anchorClicked, this, &HelpBookReader::followLink);
    connect(view_, &QTextBrowser::sourceChanged, this, &HelpBookReader::pageShown);
    connect(view_, &QTextBrowser::historyChanged, this, [this] { pageShown(view_->source()); });
}

// The view goes with the window that hosts it; a reader whose view was never hosted deletes it.
HelpBookReader::~HelpBookReader()
{
    if (view_ && !view_->parent())
        delete view_;
}

void HelpBookReader::open(HelpChapter chapter)
{
    if (!book_.root() || !book_.pages().contains(chapter))
        return;
    const QUrl page = book_.pages().value(chapter);
    if (view_->source().adjusted(QUrl::RemoveFragment) == page)
        return;
    view_->setSource(page);
}

void HelpBookReader::followLink(const QUrl& url)
{
    const QUrl target = view_->source().resolved(url);
    if (book_.chapter(target))
        view_->setSource(target);
}

void HelpBookReader::goBack()
{
    if (view_->isBackwardAvailable())
        view_->backward();
}

void HelpBookReader::goForward()
{
    if (view_->isForwardAvailable())
        view_->forward();
}

void HelpBookReader::pageShown(const QUrl& url)
{
    const std::optional<HelpChapter> chapter = book_.chapter(url);
    const HelpChapter next = chapter.value_or(current_);
    const bool back = view_->isBackwardAvailable();
    const bool forward = view_->isForwardAvailable();
    if (next == current_ && back == canGoBack_ && forward == canGoForward_)
        return;
    current_ = next;
    canGoBack_ = back;
    canGoForward_ = forward;
    Q_EMIT changed();
}

} // namespace zv
