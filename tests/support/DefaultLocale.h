#pragma once
// The process's default locale (what QLocale() and new widgets take) set for one scope, standing in
// for a teacher whose system is set to another language.
#include <QLocale>

namespace zv::test {

class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(saved_); }
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    QLocale saved_;
};

} // namespace zv::test
