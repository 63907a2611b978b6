#pragma once
// The form of every settings pane: grouped sections, each an optional header, a rounded box of
// rows (a label on the left, its control on the right, or a control alone) and an optional
// footer. The form reports its natural height, so that the settings window takes the height of
// the form; it scrolls only when it is taller than the room it gets.
#include <QLabel>
#include <QScrollArea>
#include <QString>
#include <functional>

class QVBoxLayout;

namespace zv {

// A plain text in the secondary style, the window text at 60 % opacity, in either appearance.
class SettingsSecondaryLabel final : public QLabel {
    Q_OBJECT
public:
    explicit SettingsSecondaryLabel(const QString& text = {}, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void followPalette();
    bool following_ = false;
};

// A footer paragraph of a section: a secondary label at a smaller size, wrapping.
SettingsSecondaryLabel* settingsFooterLabel(const QString& text, QWidget* parent);

// One section of a form.
class SettingsSection final : public QWidget {
    Q_OBJECT
public:
    SettingsSection(const QString& header, const QString& footer, QWidget* parent = nullptr);

    // A row with `label` on the left and `control` on the right.
    QWidget* addRow(const QString& label, QWidget* control);
    // A row of `control` alone, from the left edge.
    QWidget* addRow(QWidget* control);
    // A row of several controls side by side, from the left edge.
    QWidget* addRow(const QList<QWidget*>& controls);
    void setHeader(const QString& header);
    void setFooter(const QString& footer);
    QString header() const;
    QString footer() const;
    int rowCount() const;
    // Enables or disables every control of the section (header and footer stay).
    void setControlsEnabled(bool enabled);

private:
    QLabel* header_;
    QLabel* footer_;
    QWidget* box_;
    QVBoxLayout* rows_;
};

class SettingsForm final : public QScrollArea {
    Q_OBJECT
public:
    // Takes the natural height of the form's content, in points.
    using HeightReport = std::function<void(double)>;

    struct Metrics {
        double height = 0;   // the content's natural height
        double viewport = 0; // the room the form has
        friend bool operator==(const Metrics&, const Metrics&) = default;
    };

    explicit SettingsForm(HeightReport reportHeight, QWidget* parent = nullptr);

    // A new section at the end.
    SettingsSection* addSection(const QString& header = {}, const QString& footer = {});
    QList<SettingsSection*> sections() const;
    // A widget at the end that draws its own header and box, such as a section another part of
    // the app keeps up to date.
    void addWidget(QWidget* widget);

    bool hasOverflow() const { return hasOverflow_; }
    const Metrics& metrics() const { return metrics_; }
    // The content's natural height at the form's width.
    int naturalHeight() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void scheduleMeasure();
    void measure();

    HeightReport reportHeight_;
    QWidget* content_;
    QVBoxLayout* layout_;
    Metrics metrics_;
    bool hasOverflow_ = false;
    bool measureScheduled_ = false;
};

} // namespace zv
