#pragma once
// The sign-in check window's content: the header with what the check does, the state area (the
// grant check, the session's web view, or the panel of an end state) and the close button.
#include <QWidget>

#include <functional>

class QLabel;
class QStackedLayout;

namespace zv {

class SomtodayAuthenticationPilotModel;

// A centred symbol, title and description.
class SomtodayEmptyStatePanel final : public QWidget {
    Q_OBJECT
public:
    explicit SomtodayEmptyStatePanel(QWidget* parent = nullptr);
    void set(const QString& symbol, const QString& title, const QString& description, const QString& caption = {});

protected:
    void changeEvent(QEvent* event) override;

private:
    void renderSymbol();
    QString symbol_;
    QWidget* column_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* description_;
    QLabel* caption_;
};

class SomtodayAuthenticationPilotView final : public QWidget {
    Q_OBJECT
public:
    SomtodayAuthenticationPilotView(SomtodayAuthenticationPilotModel& model, std::function<void()> onClose,
                                    QWidget* parent = nullptr);

private:
    void render();

    SomtodayAuthenticationPilotModel& model_;
    QStackedLayout* area_;
    QWidget* checking_;
    QWidget* browserHost_;
    SomtodayEmptyStatePanel* panel_;
    QWidget* shownWebView_ = nullptr;
};

} // namespace zv
