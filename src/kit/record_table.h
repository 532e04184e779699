#pragma once
// The record table: a headings-only multi-column view with both scroll bars over one shared
// model that keeps its rows compactly, so that large results fill fast.
#include "data/db.h"

#include <QAbstractTableModel>
#include <QFrame>
#include <QString>
#include <QTreeView>

#include <optional>
#include <string>
#include <vector>

namespace ems::kit {

struct Column {
    QString id;      // the database column it shows; the export's header
    QString heading; // the heading text
    int width = 100; // pixels
};

class RecordModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordModel(std::vector<Column> columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // The view asks for the index and flags of every row when it lays out a listing of a
    // million rows; these answer from the counts at hand.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    const std::vector<Column>& columns() const { return columns_; }
    const Records& records() const { return records_; }
    void set_records(Records records);
    void clear();
    // The text a cell shows: its value, or empty for NULL or a value the row lacks.
    QString cell_text(int row, int col) const;
    // Every value the row carries (also those beyond the shown columns), as shown.
    std::vector<QString> row_values(int row) const;
    // The same values as stored, byte for byte (NULL as empty): what a window that writes a
    // loaded row back, or finds it again, must use.
    std::vector<std::string> row_stored(int row) const;

private:
    std::vector<Column> columns_;
    Records records_;
    int rows_ = 0;
};

class RecordTable : public QFrame {
    Q_OBJECT
public:
    RecordTable(QWidget* parent, std::vector<Column> columns, int x, int y, int w, int h);

    QTreeView* view() const { return view_; }
    RecordModel* model() const { return model_; }

    // Removes every row, then shows the records in their order.
    void fill(Records records);
    void clear();
    int row_count() const { return model_->rowCount(); }
    // The focused row (the one last clicked), if any.
    std::optional<int> focused_row() const;
    std::vector<QString> row_values(int row) const { return model_->row_values(row); }
    std::vector<std::string> row_stored(int row) const { return model_->row_stored(row); }

    // Search results: "No record found" (title "Error") and the table kept when there are
    // none, else the table refilled. True when rows were shown.
    bool show_search_result(QWidget* parent, Records records);

signals:
    // The left button was released over the table while a row has the focus.
    void row_released(int row);
    // A row (not the headings or the empty space below the rows) was double-clicked with the
    // left button; other buttons never act on a row.
    void row_double_clicked(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeView* view_;
    RecordModel* model_;
    Qt::MouseButton double_click_button_ = Qt::NoButton;
};

} // namespace ems::kit
