/*
 * Creates the class and test headings in one column and connects their commits to the project. A
 * committed name is put into a copy of the current project, which goes to the write callback;
 * display() brings names the other way, from project to headings.
 */
#include "Zervikon/Chrome/SidebarHeadings.h"

#include "Zervikon/Chrome/SidebarClassHeading.h"
#include "Zervikon/Model/Project.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace zv {

SidebarHeadings SidebarHeadings::make(const QColor& tint, std::function<const Project&()> project,
                                      std::function<void(const Project&, const QString&)> write, QWidget* parent)
{
    SidebarHeadings h;
    // Has no parent yet; the caller has to install it in a widget.
    h.layout = new QVBoxLayout;
    h.layout->setContentsMargins(11, 0, 11, 0);
    h.layout->setSpacing(0);
    h.className = new SidebarClassHeading(SidebarClassHeading::Kind::className, tint, parent);
    h.examTitle = new SidebarClassHeading(SidebarClassHeading::Kind::examTitle, tint, parent);
    // One factory serves both fields, and each callback keeps its own copies of the two functions.
    const auto rename = [project, write](bool cls) {
        return [project, write, cls](std::optional<QString> name) {
            if (!project || !write)
                return;
            Project copy = project();
            std::optional<QString>& field = cls ? copy.className : copy.examTitle;
            // Compares with the project as it is now, so a name it already holds causes no write.
            if (field == name)
                return;
            field = name;
            write(copy, cls ? QCoreApplication::translate("SidebarHeadings", "Wijzig klas")
                            : QCoreApplication::translate("SidebarHeadings", "Wijzig toets"));
        };
    };
    h.className->setOnRename(rename(true));
    h.examTitle->setOnRename(rename(false));
    h.layout->addWidget(h.className);
    h.layout->addWidget(h.examTitle);
    return h;
}

void SidebarHeadings::display(const Project& project) const
{
    className->display(project.className);
    examTitle->display(project.examTitle);
}

} // namespace zv
