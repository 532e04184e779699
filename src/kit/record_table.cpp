#include "kit/record_table.h"

#include "data/search.h"
#include "kit/dialogs.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace ems::kit {

RecordModel::RecordModel(std::vector<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

int RecordModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int RecordModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QModelIndex RecordModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= rows_ || column < 0 ||
        static_cast<size_t>(column) >= columns_.size())
        return {};
    return createIndex(row, column);
}

Qt::ItemFlags RecordModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || index.row() >= rows_ ||
        static_cast<size_t>(index.column()) >= columns_.size())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

QString RecordModel::cell_text(int row, int col) const {
    if (row < 0 || static_cast<size_t>(row) >= records_.size() || col < 0 ||
        col >= records_.width() || records_.is_null(static_cast<size_t>(row), col))
        return {};
    auto v = records_.at(static_cast<size_t>(row), col);
    return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
}

QVariant RecordModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    QString text = cell_text(index.row(), index.column());
    // Rows keep one height: a multi-line value (an address) is shown on one line; the tool tip
    // and the row's values keep its line breaks.
    if (role == Qt::DisplayRole && text.contains('\n'))
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace('\n', ' ');
    return text;
}

QVariant RecordModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        static_cast<size_t>(section) >= columns_.size())
        return {};
    return columns_[static_cast<size_t>(section)].heading;
}

void RecordModel::set_records(Records records) {
    beginResetModel();
    records_ = std::move(records);
    // The view counts rows in an int.
    rows_ = static_cast<int>(std::min<size_t>(records_.size(), std::numeric_limits<int>::max()));
    endResetModel();
}

void RecordModel::clear() {
    set_records(Records());
}

std::vector<QString> RecordModel::row_values(int row) const {
    std::vector<QString> out;
    for (int c = 0; c < records_.width(); ++c)
        out.push_back(cell_text(row, c));
    return out;
}

std::vector<std::string> RecordModel::row_stored(int row) const {
    if (row < 0 || static_cast<size_t>(row) >= records_.size())
        return {};
    return records_.row_texts(static_cast<size_t>(row));
}

RecordTable::RecordTable(QWidget* parent, std::vector<Column> columns, int x, int y, int w, int h)
    : QFrame(parent) {
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Raised);
    setLineWidth(1);
    setMidLineWidth(1); // a 3-pixel ridge
    setGeometry(x, y, w, h);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    view_ = new QTreeView(this);
    model_ = new RecordModel(std::move(columns), this);
    view_->setModel(model_);
    view_->setRootIsDecorated(false);
    view_->setItemsExpandable(false);
    view_->setUniformRowHeights(true);
    view_->setAllColumnsShowFocus(true);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->header()->setStretchLastSection(false);
    view_->header()->setSectionsMovable(false);
    for (size_t i = 0; i < model_->columns().size(); ++i)
        view_->setColumnWidth(static_cast<int>(i), model_->columns()[i].width);
    layout->addWidget(view_);
    view_->viewport()->installEventFilter(this);
    // The view reports double-clicks of every button; only the left one acts on a row.
    connect(view_, &QTreeView::doubleClicked, this, [this](const QModelIndex& idx) {
        if (idx.isValid() && double_click_button_ == Qt::LeftButton)
            emit row_double_clicked(idx.row());
    });
}

void RecordTable::fill(Records records) {
    model_->set_records(std::move(records));
    view_->setCurrentIndex(QModelIndex());
}

bool RecordTable::show_search_result(QWidget* parent, Records records) {
    if (records.empty()) {
        show_error(parent, QString::fromUtf8(msg_no_record));
        return false;
    }
    fill(std::move(records));
    return true;
}

void RecordTable::clear() {
    fill(Records());
}

std::optional<int> RecordTable::focused_row() const {
    QModelIndex idx = view_->currentIndex();
    if (!idx.isValid())
        return std::nullopt;
    return idx.row();
}

bool RecordTable::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_->viewport())
        return QFrame::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonDblClick) {
        // Remembered for the view's doubleClicked signal, which does not say the button.
        double_click_button_ = static_cast<QMouseEvent*>(event)->button();
        return QFrame::eventFilter(watched, event);
    }
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Let the view move its focus first, then report the focused row.
        bool handled = QFrame::eventFilter(watched, event);
        if (auto row = focused_row())
            emit row_released(*row);
        return handled;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace ems::kit
