#pragma once
// Small projects and PDFs made in code for the project-file tests.
#include "Zervikon/Model/Project.h"

#include <QByteArray>

namespace zv::fixtures {

// A project that sets every stored record and most optional fields, with real PDFs.
Project richProject();

} // namespace zv::fixtures
