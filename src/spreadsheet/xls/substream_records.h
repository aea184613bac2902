#pragma once
// The records of one substream that the program keeps as they were read, in
// their order, together with the places between them where the writer puts
// the records it builds itself (the cell formats and shared strings of the
// globals; the Index, ColInfo, Dimensions, the cell table and MergeCells of a
// worksheet). This type is the only one that knows record positions: the
// reader marks the places, the engine finds, inserts and replaces records,
// and the writer walks records and places in stream order. Inserting or
// removing a record moves the places behind it along.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavolen::spreadsheet::xls {

// A record as it is kept: its type and its data (CONTINUE records are records
// of their own).
struct RawRecord {
  std::uint16_t type = 0;
  std::vector<std::uint8_t> data;
};

// `Place` is an enumeration numbered from 0 to kPlaces - 1; places at the
// same position are written in that order. `kPinned` (when not kPlaces) is
// a place that stays first when a record is inserted at the very start (the
// Index record, right after the BOF).
template <class Place, std::size_t kPlaces, std::size_t kPinned = kPlaces>
class RecordList {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  const RawRecord& operator[](std::size_t i) const { return records_[i]; }
  auto begin() const { return records_.begin(); }
  auto end() const { return records_.end(); }

  // Adds a record at the end (the reader, in stream order).
  void Append(RawRecord r) { records_.push_back(std::move(r)); }

  // The place `p` is before the record at this index (size(): after the last).
  std::size_t at(Place p) const { return places_[static_cast<std::size_t>(p)]; }
  void Mark(Place p, std::size_t index) { places_[static_cast<std::size_t>(p)] = index; }
  void MarkHere(Place p) { Mark(p, size()); }

  // The first record of `type` in [from, to), or npos.
  std::size_t Find(std::uint16_t type, std::size_t from = 0, std::size_t to = npos) const {
    if (to > records_.size()) to = records_.size();
    for (std::size_t i = from; i < to; ++i) {
      if (records_[i].type == type) return i;
    }
    return npos;
  }
  // The record at `index`, to change its data in place.
  RawRecord& Edit(std::size_t index) { return records_[index]; }

  // Inserts `r` before the record at `index`: the places at `index` and
  // behind it move along, so that `r` stands before what is written there
  // (only the pinned place stays first when `index` is 0).
  void Insert(std::size_t index, RawRecord r) {
    records_.insert(records_.begin() + static_cast<std::ptrdiff_t>(index), std::move(r));
    for (std::size_t p = 0; p < kPlaces; ++p) {
      if (places_[p] < index) continue;
      if (p == kPinned && places_[p] == 0) continue;
      ++places_[p];
    }
  }

  // Removes every record of `type`; the places behind them move back.
  std::size_t RemoveAll(std::uint16_t type) {
    std::size_t removed = 0;
    for (std::size_t i = records_.size(); i-- > 0;) {
      if (records_[i].type != type) continue;
      records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(i));
      for (auto& at : places_) {
        if (at > i) --at;
      }
      ++removed;
    }
    return removed;
  }

  // Calls place(p) for every place and record(index, r) for every record, in
  // stream order.
  template <class OnPlace, class OnRecord>
  void Walk(OnPlace&& place, OnRecord&& record) const {
    for (std::size_t i = 0; i <= records_.size(); ++i) {
      for (std::size_t p = 0; p < kPlaces; ++p) {
        if (places_[p] == i) place(static_cast<Place>(p));
      }
      if (i < records_.size()) record(i, records_[i]);
    }
  }

 private:
  std::vector<RawRecord> records_;
  std::array<std::size_t, kPlaces> places_{};
};

// The workbook globals from BOF to EOF, without the XF, SST and EXTSST
// records (and the SST's CONTINUE records), which are written afresh.
enum class GlobalPlace : std::uint8_t {
  kFormats,        // the XF records
  kSharedStrings,  // the drawing group, the SST and EXTSST
};
using GlobalRecords = RecordList<GlobalPlace, 2>;

// A worksheet's records between BOF and EOF, without the records the writer
// builds from the sheet's fields (Index, ColInfo, Dimensions, the rows and
// cells with their DBCell records, MergeCells).
enum class SheetPlace : std::uint8_t {
  kIndex,
  kColInfo,
  kDimensions,
  kCellTable,   // the rows and cells, and the sheet's new drawing after them
  kMergeCells,
};
using SheetRecords = RecordList<SheetPlace, 5, static_cast<std::size_t>(SheetPlace::kIndex)>;

}  // namespace tavolen::spreadsheet::xls
