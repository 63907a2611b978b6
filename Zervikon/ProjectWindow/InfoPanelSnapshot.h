#pragma once
// What the project window's "Info" panel shows for the current step and selection: a heading, a
// context line, the selected student's general comment and sections of label/value rows. Pure
// functions of the project and the selection; values are formatted when the snapshot is built.
#include "Zervikon/Model/Project.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace zv {
class LinkingValues;

struct InfoPanelSnapshot {
    struct Row {
        QString label;
        QString value;
        friend bool operator==(const Row&, const Row&) = default;
    };
    struct Section {
        QString id;
        QString title;
        QList<Row> rows;
        std::optional<QString> detail;
        bool expanded = true;
        friend bool operator==(const Section&, const Section&) = default;
    };
    struct StudentComment {
        QUuid studentID;
        QString text;
        friend bool operator==(const StudentComment&, const StudentComment&) = default;
    };
    // A reference document shown in place of the scans: its title, the 0-based page, its count.
    struct Reference {
        QString kind;
        qint64 index = 0;
        qint64 count = 0;
    };

    QString title;
    std::optional<QString> context;
    std::optional<StudentComment> studentComment;
    QList<Section> sections;
    friend bool operator==(const InfoPanelSnapshot&, const InfoPanelSnapshot&) = default;

    // The grade step, for the selected student and question.
    static InfoPanelSnapshot marking(const Project& project, const Student* student, const Question* question);
    static InfoPanelSnapshot marking(const LinkingValues& values, const Student* student, const Question* question);
    // The assign (`assigningNames`) and link steps.
    static InfoPanelSnapshot linking(const Project& project, const Student* student, const ScanFile* scan,
                                     std::optional<PageRef> page, std::optional<Reference> reference,
                                     bool assigningNames, ProgressCounts progress);
    // The analyse and discuss steps.
    static InfoPanelSnapshot analysis(const Project& project, qint64 assessedCount, qint64 assessmentCount);
    static InfoPanelSnapshot analysis(const LinkingValues& values, qint64 assessedCount, qint64 assessmentCount);

    // The builder of the request's step, with the records it names.
    static InfoPanelSnapshot of(const Project& project, const WindowLookups::InfoSnapshotRequest& request);
    static InfoPanelSnapshot of(const LinkingValues& values, const WindowLookups::InfoSnapshotRequest& request);
};

} // namespace zv
