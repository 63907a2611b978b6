#pragma once
// The local model's alerts as application-modal message boxes.
#include "Zervikon/Recognition/QwenModelPrompts.h"

namespace zv {

class QwenModelAlertBox final : public QwenModelAlertPresenter {
public:
    std::optional<int> runModal(const QwenModelAlert& alert) override;
    // The app's presenter.
    static QwenModelAlertBox& shared();
};

} // namespace zv
