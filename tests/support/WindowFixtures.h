#pragma once
// Small classes for the project window's derivations: one scan of six pages in three linking sets,
// students with pages, a missing, an exempt and an unassigned student, and three questions.
#include "Zervikon/Model/Project.h"

namespace zv::test {

struct WindowClass {
    Project project;
    // Positions in project.students.
    enum Pupil { anna, bram, cas, dirk, eva };
    PageRef page(qint64 index) const { return PageRef{project.scans.first().id, index}; }
    const Student& pupil(Pupil p) const { return project.students[p]; }
    Student& pupil(Pupil p) { return project.students[p]; }
};

// Anna holds pages 1 and 0 (stored in that order) of the set [0, 1]; Bram [2, 3]; Cas is marked
// missing, Dirk exempt, Eva has no pages and no status; [4, 5] is unassigned. Questions "1",
// "2a" and "2b" (maximum 4). Question "1" is linked on Anna's page 1.
WindowClass windowClass();
} // namespace zv::test
