#pragma once
// The Help window's content: the chapters in a sidebar that the search field filters, the page of
// the chapter shown beside it, and back, forward and start-page buttons above.
#include "Zervikon/Settings/HelpBook.h"

#include <QString>
#include <QWidget>

class QAction;
class QLineEdit;
class QLabel;
class QListWidget;
class QStackedWidget;
class QToolButton;

namespace zv {
class HelpBookReader;

class HelpWindow {
public:
    static inline const QString windowID = QStringLiteral("zervikon-help");
    // The content of the Help window, over the app's help book.
    static QWidget* create(QWidget* parent);
};

class HelpWindowContent final : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindowContent(const QString& bookLocation = HelpBook::defaultLocation(), QWidget* parent = nullptr);
    ~HelpWindowContent() override;

    HelpBookReader& reader() const { return *reader_; }
    QListWidget* chapterList() const { return chapters_; }
    QLineEdit* searchField() const { return search_; }
    QToolButton* backButton() const { return back_; }
    QToolButton* forwardButton() const { return forward_; }
    QToolButton* homeButton() const { return home_; }
    // The chapters the sidebar lists, in order.
    QList<HelpChapter> listedChapters() const;
    // The chapter whose row is selected; none for the start page or a filtered-out chapter.
    std::optional<HelpChapter> selectedChapter() const;
    // The page, or the screen that says the help is not available.
    bool showsUnavailable() const;

protected:
    void showEvent(QShowEvent* event) override;
    // The symbols follow the appearance.
    void changeEvent(QEvent* event) override;

private:
    void rebuildRows();
    void followReader();
    void updateIcons();

    HelpBookReader* reader_;
    QListWidget* chapters_;
    QStackedWidget* sidebar_ = nullptr;
    QLabel* noResults_ = nullptr;
    QLineEdit* search_;
    QToolButton* back_;
    QToolButton* forward_;
    QToolButton* home_;
    QAction* searchIcon_;
    QStackedWidget* detail_;
    bool updatingRows_ = false;
};

} // namespace zv
