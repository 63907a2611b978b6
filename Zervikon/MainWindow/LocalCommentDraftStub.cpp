// Stand-in until comment generation is built: no comment can be drafted yet.
#include "Zervikon/MainWindow/LocalWorkService.h"

namespace zv {

DraftedComment draftStudentComment(const CommentDraftRequest&, std::stop_token)
{
    throw LocalWorkError(QStringLiteral("Lokale herkenning is niet beschikbaar in deze versie van Zervikon."));
}

} // namespace zv
