/*
 * Converts doubles to locale text and back within a fixed range, and keeps a field's text, its
 * bound value and the running edit in step. Parsing is strict: text that does not fit exactly
 * yields no number, never a rounded or clamped one. The editing object needs one update() before
 * it can show or publish anything, because that call creates the format. Valid typing goes out
 * through the write callback, and later updates compare the bound value with the expected one to
 * tell the field's own write from an outside change.
 */
#include "Zervikon/Chrome/WorkspaceNumberFormat.h"

#include "Zervikon/Model/DisplayNumbers.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace zv {

WorkspaceNumberFormat::WorkspaceNumberFormat(const QLocale& locale, ClosedRange range, DigitRange digits)
    : locale_(locale), range_(range), digits_(digits), minimumDigits_(std::max(0, digits.minimum)),
      maximumDigits_(std::max(digits.maximum, std::max(0, digits.minimum)))
{
    locale_.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
}

QChar WorkspaceNumberFormat::decimalSeparator() const
{
    const QString s = locale_.decimalPoint();
    return s.isEmpty() ? QChar('.') : s.front();
}

QString WorkspaceNumberFormat::string(double value) const
{
    if (!std::isfinite(value))
        return {};
    return DisplayNumbers::decimal(value, minimumDigits_, maximumDigits_, locale_);
}

std::optional<double> WorkspaceNumberFormat::number(const QString& input) const
{
    const QString text = input.trimmed();
    // The limit counts UTF-8 bytes of the trimmed text, not characters.
    if (text.isEmpty() || text.toUtf8().size() > 128)
        return std::nullopt;
    QString shape = text;
    if (shape.startsWith('-') || shape.startsWith('+'))
        shape.remove(0, 1);
    const QStringList parts = shape.split(decimalSeparator());
    if (parts.size() > 2)
        return std::nullopt;
    auto digitsOnly = [](const QString& s) {
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= '0' && c <= '9'; });
    };
    const QString& integer = parts.at(0);
    if (!digitsOnly(integer))
        return std::nullopt;
    // Refuses a lone sign. With a comma as separator, ",5" goes on because it has two parts, while
    // "5," fails below on its empty fraction.
    if (integer.isEmpty() && parts.size() < 2)
        return std::nullopt;
    if (parts.size() == 2) {
        const QString& fraction = parts.at(1);
        if (fraction.isEmpty() || fraction.size() > maximumDigits_ || !digitsOnly(fraction))
            return std::nullopt;
    }
    // The locale's own parser for the sign and separator; a leading separator gets its zero.
    QString full = text;
    const qsizetype signLength = (text.startsWith('-') || text.startsWith('+')) ? 1 : 0;
    // ",5" becomes "0,5" and "-,5" becomes "-0,5".
    if (integer.isEmpty())
        full.insert(signLength, QChar('0'));
    bool ok = false;
    const double value = locale_.toDouble(full, &ok);
    if (!ok || !std::isfinite(value) || !range_.contains(value))
        return std::nullopt;
    return value;
}

bool WorkspaceNumberFormat::accepts(double value) const { return std::isfinite(value) && range_.contains(value); }

bool WorkspaceNumberFormat::matches(const QLocale& locale, ClosedRange range, DigitRange digits) const
{
    return locale.name() == locale_.name() && locale.decimalPoint() == locale_.decimalPoint() && range == range_ &&
           digits == digits_;
}

WorkspaceNumberEditing::WorkspaceNumberEditing(std::function<double()> read, std::function<void(double)> write,
                                               std::function<void(const QString&)> show)
    : read_(std::move(read)), write_(std::move(write)), show_(std::move(show))
{
}

void WorkspaceNumberEditing::showValue(double value)
{
    if (format_)
        show_(format_->string(value));
}

void WorkspaceNumberEditing::update(const QLocale& locale, ClosedRange range, DigitRange digits, bool enabled)
{
    enabled_ = enabled;
    bool formatChange = false;
    if (!format_ || !format_->matches(locale, range, digits)) {
        format_.emplace(locale, range, digits);
        formatChange = true;
    }
    const double v = read_();
    // The first update has no expected value and so counts as a change.
    const bool valueChange = !expectedValue_ || *expectedValue_ != v;
    if (formatChange || valueChange) {
        draftChanged_ = false;
        expectedValue_ = v;
        // An outside change also becomes the value Escape returns to; a new locale, range or digit
        // count alone leaves that value as it was.
        if (valueChange)
            startingValue_ = v;
        showValue(v);
    } else if (!editing_) {
        // Reached only outside an edit. During one, an update that brings nothing new leaves the
        // typed text alone.
        draftChanged_ = false;
        expectedValue_ = v;
        showValue(v);
    }
}

void WorkspaceNumberEditing::beginEditing()
{
    editing_ = true;
    draftChanged_ = false;
    startingValue_ = read_();
}

void WorkspaceNumberEditing::publish(const QString& text)
{
    if (!format_)
        return;
    const auto n = format_->number(text);
    if (!n)
        return;
    // Set before writing, because write_ may lead straight back into update(). After typing "2,5"
    // that update reads 2.5, finds it expected and keeps the text.
    expectedValue_ = *n;
    if (read_() != *n)
        write_(*n);
}

void WorkspaceNumberEditing::textChanged(const QString& text)
{
    if (!enabled_)
        return;
    draftChanged_ = true;
    publish(text);
}

void WorkspaceNumberEditing::commit(const QString& text)
{
    // An untouched text is not published: it can show fewer digits than the value holds, so
    // 3.14159 shown as "3,14" would be overwritten.
    if (enabled_ && draftChanged_)
        publish(text);
    draftChanged_ = false;
    // Reading the value back makes invalid text give way to the last value that was stored.
    expectedValue_ = read_();
    showValue(*expectedValue_);
}

void WorkspaceNumberEditing::cancel()
{
    // The range may have changed since editing began; a starting value now outside it is not
    // written, and the current value is shown instead.
    if (enabled_ && format_ && startingValue_ && format_->accepts(*startingValue_)) {
        expectedValue_ = *startingValue_;
        if (read_() != *startingValue_)
            write_(*startingValue_);
    }
    showValue(read_());
    draftChanged_ = false;
}

void WorkspaceNumberEditing::endEditing(const QString& text)
{
    commit(text);
    editing_ = false;
    startingValue_.reset();
}

} // namespace zv
