#pragma once
// The grading sidebar's rows (section headers and answers) derived from its content, and an item
// model over them that, on each update, signals only the rows that changed: a placed mark
// changes one answer row and its header, a filter change inserts and removes rows, and only a new
// grouping or order resets the model.
#include "Zervikon/Grading/GradingSidebarContent.h"
#include "Zervikon/GradingStep/CorrectionStatus.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace zv {

struct GradingSidebarRow {
    enum class Kind { header, answer, emptyText };
    Kind kind = Kind::answer;
    // The answer's student and question; a student header has no question, a question header no student.
    std::optional<QUuid> student;
    std::optional<QString> question;
    QString title;
    std::optional<CorrectionStatusGlyph> status;
    QString score;         // "3/4", "N/4", "–/4"
    bool complete = false; // header: "Volledig nagekeken"
    bool selected = false;
    bool printMarked = false;
    bool draggable = false;
    // A draggable row's item is this student's answer to `question`, under this drag title.
    std::optional<QUuid> dragStudent;
    QString dragTitle;
    // Position in the unfiltered layout, for ordering rows across updates.
    qint64 rank = -1;

    friend bool operator==(const GradingSidebarRow&, const GradingSidebarRow&) = default;
};

namespace GradingSidebarRows {
inline const QString noStudents = QStringLiteral("Geen leerlingen");
inline const QString noQuestions = QStringLiteral("Geen opgaven");
inline const QString noResults = QStringLiteral("Geen resultaten");
inline const QString completeLabel = QStringLiteral("Volledig nagekeken");
inline const QString searchPrompt = QStringLiteral("Zoek opgave of leerling");
inline const QString sortTitle = QStringLiteral("Sorteer leerlingen");

// "N", the points or "–", then "/" and the maximum.
QString scoreText(const Student& student, const Question& question);
// Whether a section header shows its completion check (judged on the whole lists).
bool questionComplete(const Question& question, const QList<Student>& students);
bool studentComplete(const Student& student, const QList<Question>& questions);

// The student whose answers the question headers drag in horizontal grading: the selected one,
// when listed and with scan pages; none without dragging.
std::optional<QUuid> dragStudent(const GradingSidebarContent& content, bool dragging);
// Every row of the sidebar in display order. `dragging`: a drag session is given.
QList<GradingSidebarRow> build(const GradingSidebarContent& content, bool showsSectionCompletion,
                               const SidebarRangeSelection<GradingSidebarSelection>* printRange, bool dragging);
// The answer the sidebar reveals: the selection when its row passes the filter.
std::optional<GradingSidebarSelection> visibleSelection(const GradingSidebarContent& content);
} // namespace GradingSidebarRows

class GradingSidebarModel final : public QAbstractListModel {
public:
    enum Role { kindRole = Qt::UserRole + 1, studentRole, questionRole, scoreRole, selectedRole, completeRole, draggableRole };

    explicit GradingSidebarModel(QObject* parent = nullptr);

    struct Inputs {
        GradingSidebarContent content;
        bool showsSectionCompletion = true;
        std::optional<SidebarRangeSelection<GradingSidebarSelection>> printRange;
        bool dragging = false;
    };
    // Brings the rows up to date, signalling only what differs from the last update.
    void update(const Inputs& inputs);

    // What the last update signalled.
    struct UpdateReport {
        bool reset = false;
        int changed = 0;
        int inserted = 0;
        int removed = 0;
    };
    const UpdateReport& lastUpdate() const { return report_; }

    const QList<GradingSidebarRow>& rows() const { return rows_; }
    const GradingSidebarRow& row(int index) const { return rows_[index]; }
    // The row of an answer; -1 when it is not listed.
    int indexOf(const QUuid& student, const QString& question) const;
    // The section header above a row (the row itself for a header); -1 for none.
    int headerOf(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<GradingSidebarRow> rows_;
    // The grouping and the orders the ranks were counted in.
    QString layout_;
    UpdateReport report_;
};

} // namespace zv
