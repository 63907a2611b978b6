#pragma once
// The row list of the entry sheet: an optional title row with the sort button, the column header
// of question lists, the scrolling rows in display order (grip, fields, category menu, delete
// button, issue line, drop marker) with their empty-state text, and the add button. It draws from
// the sheet's model on every draft change and keeps one row widget per row id.
#include "Zervikon/Lists/ManualAssessmentEntryModel.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zv {
class AssessmentRowDrag;
class AssessmentRowGrip;
class EntryFrame;
class EntryRowWidget;

class ManualEntryRowList final : public QWidget {
    Q_OBJECT
public:
    struct DropMarker {
        QUuid rowID;
        bool after = false;
        friend bool operator==(const DropMarker&, const DropMarker&) = default;
    };

    ManualEntryRowList(ManualAssessmentEntryModel& model, AssessmentRowDrag& drag, const QColor& accent,
                       QWidget* parent = nullptr);

    // Puts the sort button into the title row, which is shown only for a fresh project list or a
    // new saved list.
    void setTitleRowWidget(QWidget* widget);
    bool showsTitleRow() const;

    // Redraws from the model: order, texts, issues, grips and drop places.
    void refresh();
    // Scrolls the row into view and gives its value field the focus.
    void scrollTo(const QUuid& row);

    // The field a widget of the list stands for; none for other widgets.
    std::optional<ManualAssessmentEntryModel::Field> fieldOf(const QWidget* widget) const;
    // Marks the focused field's frame.
    void showFocus(const std::optional<ManualAssessmentEntryModel::Field>& field);
    void focusField(const ManualAssessmentEntryModel::Field& field);

    const std::optional<DropMarker>& dropMarker() const { return dropMarker_; }
    void setDropMarker(std::optional<DropMarker> marker);

    // For tests and the sheet: the row widgets in display order and their parts.
    QList<QUuid> shownRowIDs() const;
    EntryRowWidget* rowWidget(const QUuid& id) const { return rows_.value(id); }
    QPushButton* addButton() const { return addButton_; }
    QLabel* emptyText() const { return empty_; }
    QWidget* columnHeader() const { return columnHeader_; }

private:
    friend class EntryRowWidget;
    friend class EntryRowContent;
    void addRow();
    void removeRow(const QUuid& row);
    void hover(const QUuid& row, std::optional<bool> after);

    ManualAssessmentEntryModel& model_;
    AssessmentRowDrag& drag_;
    QColor accent_;
    QWidget* titleRow_ = nullptr;
    QHBoxLayout* titleLayout_ = nullptr;
    QLabel* titleText_ = nullptr;
    QWidget* columnHeader_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QHash<QUuid, EntryRowWidget*> rows_;
    QList<QUuid> order_;
    std::optional<DropMarker> dropMarker_;
};

// One row of the list.
class EntryRowWidget final : public QWidget {
    Q_OBJECT
public:
    EntryRowWidget(ManualEntryRowList& list, const QUuid& id);
    const QUuid& id() const { return id_; }
    void setRow(const ManualAssessmentDraftRow& row, std::optional<ManualAssessmentDraftRow::Issue> issue);

    AssessmentRowGrip* grip() const { return grip_; }
    QLineEdit* valueField() const { return value_; }
    QLineEdit* maximumField() const { return maximum_; }
    QComboBox* categoryMenu() const { return category_; }
    QWidget* deleteButton() const { return delete_; }
    QLabel* issueLine() const { return issueText_; }
    EntryFrame* valueFrame() const { return valueFrame_; }
    EntryFrame* maximumFrame() const { return maximumFrame_; }
    // The grip's move commands offered now: titles and directions.
    QList<std::pair<QString, int>> moveCommands() const;
    void performMove(int direction);

private:
    void showGripMenu(const QPoint& at);
    void setCategories(const std::optional<QString>& stored);

    ManualEntryRowList& list_;
    QUuid id_;
    ManualAssessmentDraftRow shown_;
    AssessmentRowGrip* grip_;
    EntryFrame* valueFrame_;
    QLineEdit* value_;
    EntryFrame* maximumFrame_ = nullptr;
    QLineEdit* maximum_ = nullptr;
    QComboBox* category_ = nullptr;
    QWidget* delete_;
    QWidget* issueRow_;
    QLabel* issueIcon_;
    QLabel* issueText_;
    QString unknownCategory_;
};

} // namespace zv
