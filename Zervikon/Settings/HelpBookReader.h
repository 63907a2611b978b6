#pragma once
// The model behind the help window: the help book, the one page view it owns, the chapter shown
// and the back and forward state. The view follows only chapter pages of the book: links to web
// addresses, other files or new windows do nothing.
#include "Zervikon/Settings/HelpBook.h"

#include <QObject>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <optional>

namespace zv {

class HelpBookReader final : public QObject {
    Q_OBJECT
public:
    explicit HelpBookReader(const QString& bookLocation = HelpBook::defaultLocation(), QObject* parent = nullptr);
    ~HelpBookReader() override;

    const HelpBook& book() const { return book_; }
    bool isAvailable() const { return book_.isAvailable(); }
    // The chapter of the page that was shown last.
    HelpChapter current() const { return current_; }
    bool canGoBack() const { return canGoBack_; }
    bool canGoForward() const { return canGoForward_; }
    // The page view; the help window shows this very view.
    QTextBrowser* view() const { return view_; }

    // Shows the chapter's page; nothing when it is shown already or the book has no such page.
    void open(HelpChapter chapter);
    QList<HelpChapter> results(const QString& query) const { return book_.results(query); }
    void goBack();
    void goForward();
    // A link in a page (relative to the page shown): followed only to a chapter page.
    void followLink(const QUrl& url);

Q_SIGNALS:
    // current, canGoBack or canGoForward changed.
    void changed();

private:
    void pageShown(const QUrl& url);

    HelpBook book_;
    QPointer<QTextBrowser> view_;
    HelpChapter current_ = HelpChapter::home;
    bool canGoBack_ = false;
    bool canGoForward_ = false;
};

} // namespace zv
