/*
 * Builds the targets of a cloud run, gives each mode its title and work step, and keeps the
 * service shared by the process. Each target factory fills in the fields of its own kind and
 * leaves the others at their defaults.
 */
#include "Zervikon/CloudReview/CloudRunService.h"

namespace zv {

CloudAssessmentRun::Target CloudAssessmentRun::Target::linking(QString name, QSet<PageRef> pages)
{
    Target t;
    t.kind = Kind::linking;
    t.name = std::move(name);
    t.pages = std::move(pages);
    return t;
}

CloudAssessmentRun::Target CloudAssessmentRun::Target::grading(QUuid studentID, QString name, Question question,
                                                               bool secondCorrector)
{
    Target t;
    t.kind = Kind::grading;
    t.studentID = studentID;
    t.name = std::move(name);
    t.question = std::move(question);
    t.secondCorrector = secondCorrector;
    return t;
}

QString CloudAssessmentRun::title(Mode mode)
{
    switch (mode) {
    case Mode::linking: return QStringLiteral("Opgaven herkennen in de cloud");
    case Mode::grading: return QStringLiteral("Automatisch zervikon");
    case Mode::secondCorrector: return QStringLiteral("Tweede corrector");
    }
    return {};
}

WorkStep CloudAssessmentRun::step(Mode mode) { return mode == Mode::linking ? WorkStep::linking : WorkStep::marking; }

namespace CloudRun {

// The pointer leads into previewPages and is valid only while that list is unchanged; null when no
// page has the id.
const Image* Prepared::image(const QUuid& id) const
{
    for (const Image& i : previewPages)
        if (i.id == id)
            return &i;
    return nullptr;
}

namespace {
std::shared_ptr<Service>& installed()
{
    // Empty until setWindowService is called, so windowService can return null. Callers that still
    // hold a replaced service keep it alive through their own pointer.
    static std::shared_ptr<Service> service;
    return service;
}
} // namespace

std::shared_ptr<Service> windowService() { return installed(); }
void setWindowService(std::shared_ptr<Service> service) { installed() = std::move(service); }

} // namespace CloudRun
} // namespace zv
