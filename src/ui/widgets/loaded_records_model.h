#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace talvor::ui {

// What a list table needs of its model: records found by row and rows found by record id.
class LoadedRecordsModelBase : public QAbstractTableModel {
  public:
    using QAbstractTableModel::QAbstractTableModel;

    virtual std::optional<std::int64_t> id_at(int row) const = 0;
    virtual std::optional<int> row_of(std::int64_t id) const = 0;
};

// The records as loaded (newest id first) and the rows shown: indexes into them, narrowed and ordered
// by the model that derives from this one.
template <class Record>
class LoadedRecordsModel : public LoadedRecordsModelBase {
  public:
    using LoadedRecordsModelBase::LoadedRecordsModelBase;

    const Record* record_at(int row) const {
        if (row < 0 || row >= int(visible_.size())) return nullptr;
        return &records_[std::size_t(visible_[std::size_t(row)])];
    }
    std::optional<std::int64_t> id_at(int row) const override {
        if (const Record* record = record_at(row)) return record->id;
        return std::nullopt;
    }
    std::optional<int> row_of(std::int64_t id) const override {
        for (std::size_t row = 0; row < visible_.size(); ++row) {
            if (records_[std::size_t(visible_[row])].id == id) return int(row);
        }
        return std::nullopt;
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(visible_.size());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

  protected:
    // Runs `reorder` (which reorders visible_) as one layout change; the views' persistent indexes (the
    // selection, the current cell) move with their records.
    template <class Reorder>
    void reorder_rows(Reorder&& reorder) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        std::vector<std::int64_t> ids;
        ids.reserve(std::size_t(before.size()));
        for (const QModelIndex& index : before)
            ids.push_back(id_at(index.row()).value_or(0));
        std::forward<Reorder>(reorder)();
        QModelIndexList after;
        after.reserve(before.size());
        for (qsizetype i = 0; i < before.size(); ++i) {
            const std::optional<int> row = row_of(ids[std::size_t(i)]);
            after.append(row ? index(*row, before[i].column()) : QModelIndex());
        }
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    std::vector<Record> records_;  // newest id first, as loaded
    std::vector<int> visible_;     // indices into records_
};

}  // namespace talvor::ui
