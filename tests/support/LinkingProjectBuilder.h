#pragma once
// Small projects for the page-set tests: scans of blank A4 pages, students and questions.
#include "Zervikon/Model/Project.h"

#include <QList>
#include <QString>

namespace zv::fixtures {

// A PDF of `pages` empty A4 pages (made once per count).
QByteArray a4Pdf(int pages);

// A scan with a stable identity derived from its name.
ScanFile a4Scan(const QString& name, int pages);

class LinkingProjectBuilder {
public:
    // Adds a scan of `pages` A4 pages; returns its position in project.scans.
    int scan(int pages);
    PageRef page(int scan, qint64 index) const;
    QList<PageRef> pages(int scan, std::initializer_list<qint64> indices) const;
    // Adds a student holding the pages; returns its position in project.students.
    int student(const QString& name, const QList<PageRef>& pages = {});
    void question(const QString& number, qint64 maxPoints);

    Project project;
};

} // namespace zv::fixtures
