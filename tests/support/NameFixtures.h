#pragma once
// Classes for the name pass: pupils, their class list as workbook, and one A4 scan whose pages
// carry printed names on the answer sheet's name line.
#include "Zervikon/Model/Project.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <optional>

namespace zv::test {

// A class list in the workbook's fixed layout: first name, particle and surname from row 5.
QByteArray classList(const QStringList& names);

struct NamedScans {
    Project project;
    ScanFile scan;

    // One page per written name ("" leaves the name line blank); pupils from `pupils`, whose
    // class list is the project's workbook.
    explicit NamedScans(const QStringList& written,
                        const QStringList& pupils = {QStringLiteral("Piet Jansen"), QStringLiteral("Ada Bos"),
                                                     QStringLiteral("Jan de Vries")});
    PageRef page(qint64 i) const { return PageRef{scan.id, i}; }
    QList<PageRef> pages() const { return project.allPages(); }
    const Student& pupil(const QString& name) const;
    // Stored text without a name on every page, so that the name pass reads the name fields.
    void storeTextWithoutNames();
    std::optional<QUuid> ownerOf(const PageRef& p) const;
};

// The window's page assignment as the name pass calls it: adds the pages to the student; false
// when the student has them already or does not exist.
std::function<bool(Project&, const QList<PageRef>&, const QUuid&)> pageAssignment();

} // namespace zv::test
