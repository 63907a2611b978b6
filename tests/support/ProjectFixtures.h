#pragma once
// Small projects made in code, and project files written from them.
#include "Zervikon/Model/Project.h"

#include <QString>
#include <QStringList>

namespace zv::testing {

// A class with students and questions and nothing else.
Project classProject(const QStringList& students = {QStringLiteral("Anouk de Vries"), QStringLiteral("Bram Jansen")},
                     const QStringList& questions = {QStringLiteral("1"), QStringLiteral("2a"), QStringLiteral("2b")});
// A page analysis with recognised text only.
PageAnalysis textOnlyAnalysis(const QString& text);
// Writes a project as a project file; returns the path.
QString writeProjectFile(const QString& path, const Project& project);

} // namespace zv::testing
