#pragma once
// The drawn parts of the results page: the panel chrome, the tables, the key-figure cards, the
// method picker and the primary action button. They draw what they are given and report clicks
// through callbacks; texts from outside (names) are drawn as plain text.
#include "Zervikon/Model/GradeTypes.h"
#include "Zervikon/Results/ResultsPresentation.h"

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QWidget>
#include <functional>

class QLabel;

namespace zv::ResultsLook {

QColor secondary(const QWidget* widget);
QColor insufficient(const QWidget* widget);
// The analysis step's colour, the tint of the page's controls.
QColor tint();
// A heading label with its symbol (title-3, semibold).
QWidget* sectionHeading(const QString& title, const QString& symbol, QWidget* parent = nullptr, int pointSize = 15);
// A callout note in the secondary colour, wrapping.
QLabel* note(const QString& text, QWidget* parent = nullptr);
// Sets a label's text colour to the secondary colour of its palette.
void makeSecondary(QWidget* widget);

} // namespace zv::ResultsLook

namespace zv {

// A results panel: 16 points of padding, a rounded rectangle of radius 12 filled with the control
// background and a hairline border inside it.
class ResultsPanelFrame : public QFrame {
public:
    explicit ResultsPanelFrame(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A table of fixed-width trailing columns after one flexible leading column, with a header row
// and dividers between rows.
class ResultsTableView : public QWidget {
public:
    explicit ResultsTableView(QWidget* parent = nullptr);
    void setTable(const ResultsTable& table);
    const ResultsTable& table() const { return table_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    int rowHeight() const;
    int headerHeight() const;
    int columnX(qsizetype column, int* width) const;
    ResultsTable table_;
};

// One key figure: its title with the symbol above the value.
class ResultsMetricCard : public QWidget {
public:
    explicit ResultsMetricCard(QWidget* parent = nullptr);
    void setMetric(const ResultsMetric& metric);
    const ResultsMetric& metric() const { return metric_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ResultsMetric metric_;
};

// The two-option grade-method picker: a capsule whose selected option is filled with the tint.
// Left and right arrow keys choose Cito and standard.
class ResultsMethodPicker : public QWidget {
public:
    explicit ResultsMethodPicker(QWidget* parent = nullptr);
    void setMethod(ProvisionalGradeMethod method);
    ProvisionalGradeMethod method() const { return method_; }
    std::function<void(ProvisionalGradeMethod)> onChoose;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ProvisionalGradeMethod method_ = ProvisionalGradeMethod::cito;
};

// A large action in the step colour: 40 points high, radius 10, white label; disabled it keeps its
// shape with a 12 % fill and a secondary label.
class ResultsPrimaryButton : public QAbstractButton {
public:
    explicit ResultsPrimaryButton(const QString& text, const QString& symbol, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
};

// A bar of a fraction 0 ... 1.
class ResultsBar : public QWidget {
public:
    explicit ResultsBar(double fraction, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {120, 8}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_;
};

} // namespace zv
