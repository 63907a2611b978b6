#include "tests/support/ClassProject.h"

#include "Zervikon/Model/ScanFile.h"
#include "tests/support/ClassResults.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zv::test {

namespace {
std::optional<QByteArray> read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}
} // namespace

Project classProjectFromData(const QString& folder)
{
    Project p = gradedClassFromTruth(folder + "/truth.json");
    const auto truth = read(folder + "/truth.json");
    const auto scans = read(folder + "/scans-a4.pdf");
    p.exercise = read(folder + "/toets.pdf");
    p.solution = read(folder + "/uitwerkingen.pdf");
    if (p.students.isEmpty() || !truth || !scans || !p.exercise || !p.solution)
        return {};
    // A fixed identity, so that two reads give equal projects.
    const ScanFile scan(QUuid("{4b4b4b4b-0000-4000-8000-00000000a4a4}"), "scans-a4.pdf", *scans);
    p.scans.append(scan);
    for (const QJsonValue& set : QJsonDocument::fromJson(*truth).object()["sets"].toArray()) {
        if (set["file"].toString() != QLatin1String("scans-a4.pdf"))
            continue;
        for (Student& s : p.students)
            if (s.name == set["pupil"].toString()) {
                QList<PageRef> pages = s.pages;
                for (const QJsonValue& index : set["pages"].toArray())
                    pages.append(PageRef{scan.id, index.toInteger()});
                s.setPages(pages);
            }
    }
    return p;
}

} // namespace zv::test
