#pragma once
// One decimal number in a fixed range, written and read in the user's locale: strict parsing
// (no grouping, no rounding of extra fraction digits), and the editing rules of the number field:
// valid text is written while typing, Escape restores the starting value, leaving reformats.
#include <QLocale>
#include <QString>
#include <functional>
#include <optional>

namespace zv {

struct ClosedRange {
    double lower = 0;
    double upper = 0;
    bool contains(double v) const { return v >= lower && v <= upper; }
    friend bool operator==(const ClosedRange&, const ClosedRange&) = default;
};
struct DigitRange {
    int minimum = 1;
    int maximum = 2;
    friend bool operator==(const DigitRange&, const DigitRange&) = default;
};

class WorkspaceNumberFormat {
public:
    WorkspaceNumberFormat(const QLocale& locale, ClosedRange range, DigitRange fractionDigits = {});

    // The formatted text; empty for an infinite or undefined number.
    QString string(double value) const;
    std::optional<double> number(const QString& text) const;
    bool accepts(double value) const;
    bool matches(const QLocale& locale, ClosedRange range, DigitRange fractionDigits) const;

    int minimumFractionDigits() const { return minimumDigits_; }
    int maximumFractionDigits() const { return maximumDigits_; }
    QChar decimalSeparator() const;

private:
    QLocale locale_;
    ClosedRange range_;
    DigitRange digits_;
    int minimumDigits_;
    int maximumDigits_;
};

// The number field's bookkeeping between its text, its bound value and the editor.
class WorkspaceNumberEditing {
public:
    // `read` gives the bound value, `write` stores a new one, `show` replaces the text on screen.
    WorkspaceNumberEditing(std::function<double()> read, std::function<void(double)> write,
                           std::function<void(const QString&)> show);

    // The hosting view is evaluated again (with the current inputs).
    void update(const QLocale& locale, ClosedRange range, DigitRange fractionDigits, bool enabled);
    void beginEditing();
    // The teacher changed the text.
    void textChanged(const QString& text);
    // Return: commit; editing continues.
    void commit(const QString& text);
    // Escape: back to the value editing began with.
    void cancel();
    void endEditing(const QString& text);

    bool isEditing() const { return editing_; }
    const WorkspaceNumberFormat* format() const { return format_ ? &*format_ : nullptr; }

private:
    void publish(const QString& text);
    void showValue(double value);

    std::function<double()> read_;
    std::function<void(double)> write_;
    std::function<void(const QString&)> show_;
    std::optional<WorkspaceNumberFormat> format_;
    std::optional<double> expectedValue_;
    std::optional<double> startingValue_;
    bool editing_ = false;
    bool draftChanged_ = false;
    bool enabled_ = true;
};

} // namespace zv
