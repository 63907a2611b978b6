/*
 * Reads the truth file's JSON into a project, first the questions and then the pupils, sorting
 * each pupil's questions into scores or not-attempted marks.
 */
#include "tests/support/ClassResults.h"

#include "tests/support/ProjectBuilder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zv::test {

Project gradedClassFromTruth(const QString& truthPath)
{
    Project p;
    QFile file(truthPath);
    if (!file.open(QIODevice::ReadOnly))
        return p;
    const QJsonObject truth = QJsonDocument::fromJson(file.readAll()).object();
    p.className = truth["class"].toString();
    p.examTitle = truth["test"]["title"].toString();
    for (const QJsonValue& q : truth["test"]["questions"].toArray())
        p.questions.append(question(q["label"].toString(), q["max_points"].toInt(), q["category"].toString()));
    for (const QJsonValue& pupil : truth["pupils"].toArray()) {
        Student s = student(pupil["name"].toString());
        const QJsonObject points = pupil["points"].toObject();
        const QJsonObject attempted = pupil["attempted"].toObject();
        for (auto it = points.begin(); it != points.end(); ++it) {
            // A question missing from attempted reads as false, so its points are dropped and it
            // counts as not attempted; 0 points with attempted true stays a score of 0.
            if (attempted[it.key()].toBool()) {
                s.scores.insert(it.key(), it.value().toInt());
            } else {
                // The set is created with the first question that needs it.
                if (!s.notAttempted)
                    s.notAttempted.emplace();
                s.notAttempted->insert(it.key());
            }
        }
        p.students.append(s);
    }
    return p;
}

} // namespace zv::test
