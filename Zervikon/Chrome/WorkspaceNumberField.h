#pragma once
// The field for one decimal number in a fixed range, in the user's locale and the step's tint:
// valid text is written while the teacher types, Return commits and keeps editing, Escape
// restores the value editing began with, and leaving the field reformats the text.
#include "Zervikon/Chrome/WorkspaceNumberFormat.h"
#include "Zervikon/Model/WorkStep.h"

#include <QLineEdit>
#include <functional>

namespace zv {

class WorkspaceNumberField : public QLineEdit {
    Q_OBJECT
public:
    WorkspaceNumberField(const QString& title, ClosedRange range, DigitRange fractionDigits = {},
                         QWidget* parent = nullptr);
    ~WorkspaceNumberField() override;

    // The bound value, handed in on every update of the owner; a value written by the field
    // comes back through valueWritten and should be handed in again.
    void setValue(double value);
    double value() const { return value_; }
    void setTitle(const QString& title);
    void setRange(ClosedRange range);
    void setFractionDigits(DigitRange digits);
    void setStep(WorkStep step);
    QColor tint() const { return tint_; }
    const WorkspaceNumberEditing& editing() const { return editing_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void valueWritten(double value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void showText(const QString& text);
    bool showsFocusOutline() const;

    double value_ = 0;
    ClosedRange range_;
    DigitRange digits_;
    QColor tint_;
    WorkspaceNumberEditing editing_;
};

} // namespace zv
