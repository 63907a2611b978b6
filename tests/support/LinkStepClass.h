#pragma once
// The shared class 4B ready for the link step: its pupils with their A4 scan pages, the
// questions, the exercise and solution PDFs, and per page the recognised text boxes of the
// question labels and answer lines (as stored recognition would hold them).
#include "Zervikon/Model/Project.h"

#include <QMap>
#include <QRectF>
#include <QString>

namespace zv::test {

struct LinkStepClass {
    Project project;
    // Per pupil name and question label: the answer's page and rectangle on the scan.
    struct Answer {
        PageRef page;
        QRectF rect;
        QRectF label;
        QRectF firstLine; // the first written line of the answer
    };
    QMap<QString, QMap<QString, Answer>> answers;
    const Student* pupil(const QString& name) const;
};

// Empty when the class data cannot be read.
LinkStepClass linkStepClass();

} // namespace zv::test
