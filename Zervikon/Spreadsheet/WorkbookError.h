#pragma once
#include <QString>

#include <stdexcept>

namespace zv::ExcelSupport {

// Why a workbook could not be read or written. `invalid` and `unreliableLayout` carry their Dutch
// message; `tooLarge` has its own.
class WorkbookError : public std::runtime_error {
public:
    enum class Case { invalid, unreliableLayout, tooLarge };

    static WorkbookError invalid(const QString& message) { return WorkbookError(Case::invalid, message); }
    static WorkbookError unreliableLayout(const QString& message) { return WorkbookError(Case::unreliableLayout, message); }
    static WorkbookError tooLarge() { return WorkbookError(Case::tooLarge, tooLargeDescription()); }

    Case errorCase() const { return case_; }
    // The text shown to the user.
    QString description() const { return message_; }

    static QString tooLargeDescription() { return QStringLiteral("Het werkblad is te groot om veilig te importeren."); }

private:
    WorkbookError(Case c, const QString& message) : std::runtime_error(message.toStdString()), case_(c), message_(message) {}
    Case case_;
    QString message_;
};

// The message of a package that could not be read or rewritten.
inline const QString unreadablePackage = QStringLiteral("Excel-bestand kon niet worden gelezen of bijgewerkt.");

} // namespace zv::ExcelSupport
