#pragma once
// The class and test headings at the top of a step sidebar. A rename that changes the stored
// text goes out as a changed project through `write`, one undo step; the same text writes nothing.
#include <QColor>
#include <QString>
#include <functional>

class QVBoxLayout;
class QWidget;

namespace zv {
struct Project;
class SidebarClassHeading;

struct SidebarHeadings {
    SidebarClassHeading* className = nullptr;
    SidebarClassHeading* examTitle = nullptr;
    QVBoxLayout* layout = nullptr; // both headings, 11 points in from the sides

    static SidebarHeadings make(const QColor& tint, std::function<const Project&()> project,
                                std::function<void(const Project&, const QString&)> write, QWidget* parent);
    // Shows the project's class name and test title.
    void display(const Project& project) const;
};

} // namespace zv
