/*
 * Keeps three arrays in step: rows_ says where each row begins, and columns_ and textIndices_ run
 * in parallel over the cells of all rows. Row and the iterators are light views, a pointer to the
 * table plus indexes, so they are valid only while that table stays in place and unchanged.
 * Lookups by row or column are binary searches, which rest on the ascending order that
 * Builder::take sets up. Apart from assignment of a whole table, the contents come only from the
 * builder.
 */
#pragma once
// The non-empty cell texts of one worksheet, row by row, stored compactly: per cell a column
// number and an index into the sheet's pool of distinct texts (about 8 bytes a cell instead of a
// map node and a string each). Read through map-like views: rows by number, and in a row the
// texts by column, both ascending.
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <algorithm>
#include <iterator>

namespace zv::ExcelSupport {

class SheetCells {
    struct RowStart {
        int row = 0;
        qsizetype first = 0; // index of the row's first cell
    };

public:
    // One row's cells, ascending by column.
    class Row {
    public:
        // Holds an index into the arrays of the whole table, not one counted from the row's start.
        // Two iterators are compared by that index alone, so compare only iterators of the same
        // table. The end of one row has the same index as the first cell of the next; reading a
        // key or value there does not stay within the row.
        class const_iterator {
        public:
            using iterator_category = std::random_access_iterator_tag;
            using value_type = QString;
            using difference_type = qsizetype;
            using pointer = const QString*;
            using reference = const QString&;

            const_iterator() = default;
            int key() const { return cells_->columns_.at(i_); }
            const QString& value() const { return cells_->texts_.at(cells_->textIndices_.at(i_)); }
            const QString& operator*() const { return value(); }
            const QString* operator->() const { return &value(); }
            const_iterator& operator++() { ++i_; return *this; }
            const_iterator operator++(int) { auto old = *this; ++i_; return old; }
            const_iterator& operator--() { --i_; return *this; }
            const_iterator& operator+=(difference_type n) { i_ += n; return *this; }
            const_iterator operator+(difference_type n) const { auto c = *this; c.i_ += n; return c; }
            difference_type operator-(const const_iterator& o) const { return i_ - o.i_; }
            friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.i_ == b.i_; }
            friend bool operator<(const const_iterator& a, const const_iterator& b) { return a.i_ < b.i_; }

        private:
            friend class Row;
            const_iterator(const SheetCells* cells, qsizetype i) : cells_(cells), i_(i) {}
            const SheetCells* cells_ = nullptr;
            qsizetype i_ = 0;
        };
        using iterator = const_iterator;

        // A view on no table: isEmpty, size and an empty loop work, while lookups need a table
        // behind the view.
        Row() = default;
        bool isEmpty() const { return begin_ == end_; }
        qsizetype size() const { return end_ - begin_; }
        // This and lastKey need a row with at least one cell.
        int firstKey() const { return cells_->columns_.at(begin_); }
        int lastKey() const { return cells_->columns_.at(end_ - 1); }
        const_iterator cbegin() const { return {cells_, begin_}; }
        const_iterator cend() const { return {cells_, end_}; }
        const_iterator begin() const { return cbegin(); }
        const_iterator end() const { return cend(); }
        const_iterator constBegin() const { return cbegin(); }
        const_iterator constEnd() const { return cend(); }
        // The first cell at or after / after `column`.
        const_iterator lowerBound(int column) const { return {cells_, bound(column, false)}; }
        const_iterator upperBound(int column) const { return {cells_, bound(column, true)}; }
        const_iterator constFind(int column) const
        {
            // The bound may be end_, which in the shared array is the first cell of the next row.
            // Without the test against end_, a lookup of column 3 in a row holding columns 1 and 2
            // could return column 3 of the row below.
            const qsizetype i = bound(column, false);
            return {cells_, i < end_ && cells_->columns_.at(i) == column ? i : end_};
        }
        bool contains(int column) const { return constFind(column) != cend(); }
        // The text, "" when the cell is empty.
        QString value(int column) const
        {
            const auto it = constFind(column);
            return it == cend() ? QString() : it.value();
        }
        QMap<int, QString> toMap() const;

    private:
        friend class SheetCells;
        Row(const SheetCells* cells, qsizetype begin, qsizetype end) : cells_(cells), begin_(begin), end_(end) {}
        qsizetype bound(int column, bool after) const
        {
            // Only this row's slice is searched, since columns ascend within a row and start again
            // in the next. The result is counted from the start of columns_, the index that the
            // iterators use.
            const auto first = cells_->columns_.cbegin() + begin_, last = cells_->columns_.cbegin() + end_;
            return (after ? std::upper_bound(first, last, column) : std::lower_bound(first, last, column)) -
                   cells_->columns_.cbegin();
        }
        const SheetCells* cells_ = nullptr;
        qsizetype begin_ = 0, end_ = 0;
    };

    // Walks over the non-empty rows and makes a Row for each on the fly. It therefore hands rows
    // out by value, and a loop cannot bind them to a non-const reference.
    class const_iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = Row;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = Row;

        // Keeps the freshly made Row alive for the length of an expression such as row->cbegin().
        // The cell iterator obtained that way may outlive it, because it points to the table and
        // not to the Row.
        struct Arrow {
            Row row;
            const Row* operator->() const { return &row; }
        };

        const_iterator() = default;
        int key() const { return cells_->rows_.at(i_).row; }
        Row value() const { return cells_->rowAt(i_); }
        Row operator*() const { return value(); }
        Arrow operator->() const { return {value()}; }
        const_iterator& operator++() { ++i_; return *this; }
        const_iterator operator++(int) { auto old = *this; ++i_; return old; }
        const_iterator& operator--() { --i_; return *this; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.i_ == b.i_; }

    private:
        friend class SheetCells;
        const_iterator(const SheetCells* cells, qsizetype i) : cells_(cells), i_(i) {}
        const SheetCells* cells_ = nullptr;
        qsizetype i_ = 0;
    };
    using iterator = const_iterator;

    // Builds the table from cells in any order; a repeated position keeps the text added last.
    class Builder {
    public:
        void reserve(qsizetype cells) { placed_.reserve(cells); }
        // An empty text is left out.
        void add(int row, int column, const QString& text);
        SheetCells take();

    private:
        // A cell as it was added, with its text as an index into texts_.
        struct Placed {
            int row, column;
            qint32 text;
        };
        QList<Placed> placed_;
        QStringList texts_;
        // Text to its index in texts_, so that a repeated text is stored once.
        QHash<QString, qint32> known_;
        // False as soon as a cell does not come strictly after the one before it.
        bool sorted_ = true;
    };

    SheetCells() = default;
    static SheetCells fromMap(const QMap<int, QMap<int, QString>>& cells);

    bool isEmpty() const { return rows_.isEmpty(); }
    // The number of non-empty rows.
    qsizetype size() const { return rows_.size(); }
    qsizetype cellCount() const { return columns_.size(); }
    // This and lastKey need a table that is not empty.
    int firstKey() const { return rows_.first().row; }
    int lastKey() const { return rows_.last().row; }
    // The largest column of any cell, 0 when empty.
    int lastColumn() const { return lastColumn_; }

    const_iterator cbegin() const { return {this, 0}; }
    const_iterator cend() const { return {this, rows_.size()}; }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }
    const_iterator constBegin() const { return cbegin(); }
    const_iterator constEnd() const { return cend(); }
    const_iterator lowerBound(int row) const { return {this, bound(row, false)}; }
    const_iterator upperBound(int row) const { return {this, bound(row, true)}; }
    const_iterator constFind(int row) const
    {
        const qsizetype i = bound(row, false);
        return {this, i < rows_.size() && rows_.at(i).row == row ? i : rows_.size()};
    }
    bool contains(int row) const { return constFind(row) != cend(); }
    // The row, empty when it holds no cell.
    Row value(int row) const
    {
        // A missing row gives an empty view that still points to this table, so that
        // value(row).value(column) can search it and return an empty text.
        const auto it = constFind(row);
        return it == cend() ? Row(this, 0, 0) : it.value();
    }
    Row operator[](int row) const { return value(row); }
    QString value(int row, int column) const { return value(row).value(column); }
    QMap<int, QMap<int, QString>> toMap() const;

    // Compares by content: the text indexes depend on the order in which texts were first added,
    // so equal sheets may hold different arrays. Both tables are expanded into maps, which is
    // costly for large sheets.
    friend bool operator==(const SheetCells& a, const SheetCells& b) { return a.toMap() == b.toMap(); }

private:
    Row rowAt(qsizetype i) const
    {
        // No end is stored: a row stops where the next one begins, and the last one where the
        // cells end.
        return Row(this, rows_.at(i).first, i + 1 < rows_.size() ? rows_.at(i + 1).first : columns_.size());
    }
    qsizetype bound(int row, bool after) const
    {
        // Two comparisons, because lower_bound passes the element first and upper_bound passes the
        // searched number first.
        const auto less = [](const RowStart& r, int n) { return r.row < n; };
        const auto greater = [](int n, const RowStart& r) { return n < r.row; };
        return (after ? std::upper_bound(rows_.cbegin(), rows_.cend(), row, greater)
                      : std::lower_bound(rows_.cbegin(), rows_.cend(), row, less)) -
               rows_.cbegin();
    }

    // Ascending by number, each number once, each with at least one cell.
    QList<RowStart> rows_;
    QList<int> columns_;        // per cell
    QList<qint32> textIndices_; // per cell, into texts_
    QStringList texts_;         // distinct texts
    // Kept up by the builder, since the columns of different rows are not in one order.
    int lastColumn_ = 0;
};

} // namespace zv::ExcelSupport
