#pragma once
// The width of the app's alerts (message boxes). Qt gives a short text a column as narrow as its
// longest word and breaks a file name at its hyphens; here every alert's text column is at least
// as wide as a sentence needs, and widened until no line of its texts breaks inside a name: a
// word with hyphens, dots or slashes, or a quoted name (‘…’, “…”, "…").
#include <QObject>

class QFont;
class QMessageBox;
class QString;

namespace zv {

class AlertWidth final : public QObject {
public:
    // The narrowest text column of an alert.
    static constexpr int minimumTextWidth = 360;

    // Fits every message box of the application as it is shown, while it lives.
    explicit AlertWidth(QObject* parent = nullptr);
    ~AlertWidth() override;

    // Widens the text column of `box`, which is being shown, as described above.
    static void fit(QMessageBox& box);
    // Whether `text` in `font`, wrapped at `width` pixels, breaks its lines only at spaces outside
    // quoted names.
    static bool keepsNamesWhole(const QString& text, const QFont& font, int width);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace zv
