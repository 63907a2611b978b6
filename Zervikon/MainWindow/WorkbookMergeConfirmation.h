#pragma once
// The sheet "Controleer de import" for a workbook merge with warnings: what will happen, the
// students and questions that already exist, a note on skipped scores, and the buttons to add the
// new rows or cancel. It changes nothing itself: its actions are the window's.
#include "Zervikon/MainWindow/WorkbookMergeSummary.h"

#include <QColor>
#include <QDialog>
#include <functional>

class QPushButton;
class QScrollArea;

namespace zv {

class WorkbookMergeConfirmation final : public QDialog {
    Q_OBJECT
public:
    // `tint` is the control tint of the step the sheet is themed for.
    WorkbookMergeConfirmation(const WorkbookMergeSummary& merge, std::function<void()> onContinue,
                              std::function<void()> onCancel, const QColor& tint, QWidget* parent = nullptr);

    // Opens the sheet over `parent`; it closes after either action has run.
    static WorkbookMergeConfirmation* present(QWidget* parent, const WorkbookMergeSummary& merge,
                                              std::function<void()> onContinue, std::function<void()> onCancel,
                                              const QColor& tint);

    const WorkbookMergeConfirmationContent& content() const { return content_; }
    // "Voeg nieuwe regels toe", or none without additions.
    QPushButton* continueButton() const { return continue_; }
    // "Annuleer", or "OK" without additions.
    QPushButton* cancelButton() const { return cancel_; }
    // The scroll view around the lists; none without duplicates.
    QScrollArea* duplicateDetails() const { return details_; }

protected:
    void reject() override;

private:
    void finish(const std::function<void()>& action);

    WorkbookMergeConfirmationContent content_;
    std::function<void()> onContinue_;
    std::function<void()> onCancel_;
    QPushButton* continue_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QScrollArea* details_ = nullptr;
    QWidget* detailsBody_ = nullptr;
    bool closesAfterAction_ = false;
    bool finished_ = false;
};

} // namespace zv
