#pragma once
// The 4B class of the shared class data as a project in every step: graded pupils holding their
// pages of the A4 scans, the test and its worked solutions imported.
#include "Zervikon/Model/Project.h"

namespace zv::test {

// The bytes of a file of the 4B class in the shared class data; empty when it cannot be read.
QByteArray classFile(const QString& name);

// An empty project when the class data cannot be read.
Project classProjectFromData(const QString& folder);

// The class before any work: the pupils of its workbook (embedded, with its mapping), the
// questions of its truth file, the given scans imported as the app imports them, the test and
// its worked solutions; nothing assigned, read or graded. Throws std::runtime_error naming the
// file that cannot be read.
Project unassignedClassProject(const QString& folder, const QStringList& scanFiles = {QStringLiteral("scans-a4.pdf")});

// The same class with every set of `scanFile` assigned to its pupil as truth.json says, through the
// window's assignment; the scan is the project's first. Throws as unassignedClassProject.
Project assignedClassProject(const QString& folder, const QString& scanFile = QStringLiteral("scans-a4.pdf"));

} // namespace zv::test
