#pragma once
// The transfer review sheet: the plan's page context, one line per pupil with the page's value,
// the new grade and a status, check boxes to choose the grades to enter, and the button that
// confirms the choice and starts the transfer; while it runs, each row's progress and a button to
// stop after the current grade.
#include "Zervikon/SchoolService/SomtodayPlan.h"
#include "Zervikon/SchoolService/SomtodayReviewPresentation.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace zv {

class SomtodayTransfer;

class SomtodayReviewView final : public QWidget {
    Q_OBJECT
public:
    // The transfer is shared with the creator and must outlive the sheet.
    SomtodayReviewView(SomtodayPlan plan, SomtodayTransfer& transfer, std::function<void()> onClose,
                       QWidget* parent = nullptr);

    const QSet<QUuid>& selected() const { return selected_; }
    bool isSubmitted() const { return submitted_; }
    const std::optional<QString>& failure() const { return failure_; }
    SomtodayReviewPresentation presentation() const;

    // The enter button's action.
    void confirmSelection();

private:
    struct RowWidgets {
        QCheckBox* box;
        QLabel* current;
        QLabel* next;
        QLabel* status;
    };
    void render();

    SomtodayPlan plan_;
    SomtodayTransfer& transfer_;
    std::function<void()> onClose_;
    QSet<QUuid> selected_;
    bool submitted_ = false;
    std::optional<QString> failure_;

    QList<RowWidgets> rows_;
    QLabel* warning_;
    QLabel* failureLabel_;
    QLabel* stopLabel_;
    QPushButton* closeButton_;
    QPushButton* enterButton_;
    QProgressBar* progress_;
};

} // namespace zv
