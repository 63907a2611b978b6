#pragma once
// Fixtures of cloud batches: a small ungraded class with linked answers (Anna holds scan pages 0
// and 1, Bram page 2, Cas page 3; question 1 linked on each, an exercise and a solution PDF), and
// prepared requests cut from it exactly as preparation would (one work image per linked part, a
// reference image per PDF page asked for).
#include "Zervikon/Cloud/CloudAssessmentPayload.h"
#include "Zervikon/CloudRun/CloudBatchPreparation.h"
#include "Zervikon/Model/Project.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

namespace zv::test {

struct BatchClass {
    BatchClass();

    Project project;
    PageRef page(qint64 index) const { return PageRef{project.scans[0].id, index}; }
    Student& anna() { return project.students[0]; }
    Student& bram() { return project.students[1]; }
    Student& cas() { return project.students[2]; }
    const Question& question(const QString& number) const;
    // Links the student's answer to these parts (a saved boundary override).
    void link(Student& student, const QString& number, const QList<ScanFragment>& parts);

    // The region of question 1 on Anna's page 0, Bram's page 2 and Cas's page 3.
    static QRectF annaRegion() { return QRectF(0.05, 0.2, 0.9, 0.3); }
    static QRectF bramRegion() { return QRectF(0.05, 0.1, 0.9, 0.4); }
    static QRectF casRegion() { return QRectF(0.05, 0.5, 0.9, 0.4); }
};

// A distinct small PNG for every shade.
QByteArray batchPng(int shade);

// A grading (or second-corrector) request for the student's answer: one work image per part of
// its linked region and, with `withSolution`, the first solution page.
CloudAssessmentPayload::Prepared gradingRequest(const Project& project, const Student& student, const QString& number,
                                                bool additive = false, bool withSolution = true,
                                                bool review = false);
CloudBatchPreparedItem gradingItem(const Project& project, const Student& student, const QString& number,
                                   bool secondCorrector = false);

// A linking request over whole pages (crop the whole page), one image per source.
CloudAssessmentPayload::Prepared linkingRequest(const QList<CloudAssessmentPayload::Source>& sources,
                                                int shade = 40);
CloudBatchPreparedItem linkingItem(const QList<CloudAssessmentPayload::Source>& sources, int shade = 40);

} // namespace zv::test
