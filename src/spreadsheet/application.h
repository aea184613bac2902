#pragma once
// The spreadsheet application as the program drives it: exactly the operations
// the generation run and the result review use, and nothing more.
//
// ApplicationBackend is the flat interface that an implementation provides
// (the in-process workbook engine, or a recording double in tests).
// Application is a thin façade over it, so that calling code reads like the
// application's own object model:
//
//   excel.Workbooks().Open(path);
//   excel.Range("A:A,C:C").Select();
//   excel.Selection().ColumnWidth = 2;
//   excel.Selection().Borders(xlEdgeBottom).LineStyle = xlContinuous;
//
// Every operation reports a failure by throwing tavolen::AppError.

#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/app_error.h"

namespace tavolen::spreadsheet {

// Constants as the spreadsheet application numbers them.
inline constexpr int xlLeft = -4131;
inline constexpr int xlRight = -4152;
inline constexpr int xlBottom = -4107;
inline constexpr int xlEdgeBottom = 9;
inline constexpr int xlInsideHorizontal = 12;
inline constexpr int xlContinuous = 1;
inline constexpr int xlHairline = 1;
inline constexpr int xlColorIndexAutomatic = -4105;
inline constexpr int xlOverThenDown = 2;
// BuiltinDocumentProperties items.
inline constexpr int kPropertyTitle = 1;
inline constexpr int kPropertySubject = 2;
inline constexpr int kPropertyComments = 5;

// ActiveSheet.PageSetup as the sheet prints, read: the paper as it lies
// (turned for landscape) and the margins in points, the scaling.
struct PageSetupValues {
  double paperWidth = 595.28;   // A4 portrait
  double paperHeight = 841.89;
  double leftMargin = 50.4;     // 0.7 inch
  double rightMargin = 50.4;
  double topMargin = 54.0;      // 0.75 inch
  double bottomMargin = 54.0;
  double headerMargin = 21.6;   // 0.3 inch
  double footerMargin = 21.6;
  int zoom = 100;               // percent, when not fitted to pages
  bool fitToPages = false;
  int fitToPagesWide = 1;       // 0: as many as it takes
  int fitToPagesTall = 1;
};

class ApplicationBackend {
 public:
  virtual ~ApplicationBackend() = default;

  // Workbooks.Open(fullName): the opened workbook becomes the active workbook.
  virtual void WorkbooksOpen(const std::string& fullName) = 0;
  // ActiveWorkbook.BuiltinDocumentProperties(index).Value = value
  virtual void SetBuiltinDocumentProperty(int index, const std::string& value) = 0;
  // Worksheets(name).Select
  virtual void WorksheetsSelect(const std::string& name) = 0;
  // Range(address).Select, Rows(address).Select
  virtual void RangeSelect(const std::string& address) = 0;
  virtual void RowsSelect(const std::string& address) = 0;
  // Columns(address).ColumnWidth = width
  virtual void SetColumnsColumnWidth(const std::string& address, double width) = 0;
  // Selection.<property> = value, on the current selection (a range).
  virtual void SetSelectionColumnWidth(double width) = 0;
  virtual void SetSelectionRowHeight(double height) = 0;
  // A text beginning with an apostrophe is entered as the text after it,
  // never as a number or a formula.
  virtual void SetSelectionFormulaR1C1(const std::string& text) = 0;
  virtual void SetSelectionHorizontalAlignment(int value) = 0;
  virtual void SetSelectionVerticalAlignment(int value) = 0;
  virtual void SetSelectionWrapText(bool value) = 0;
  virtual void SetSelectionOrientation(int value) = 0;
  virtual void SetSelectionAddIndent(bool value) = 0;
  virtual void SetSelectionShrinkToFit(bool value) = 0;
  virtual void SetSelectionMergeCells(bool value) = 0;
  // Selection.Borders(index).LineStyle / Weight / ColorIndex = value
  virtual void SetSelectionBorderLineStyle(int index, int value) = 0;
  virtual void SetSelectionBorderWeight(int index, int value) = 0;
  virtual void SetSelectionBorderColorIndex(int index, int value) = 0;
  // ActiveSheet.Pictures.Insert(path).Select: the picture's top-left corner on
  // the active cell; the picture becomes the selection.
  virtual void PicturesInsertSelect(const std::string& path) = 0;
  // Selection.ShapeRange.LockAspectRatio / Height / Width = value (points)
  virtual void SetShapeRangeLockAspectRatio(int value) = 0;
  virtual void SetShapeRangeHeight(double points) = 0;
  virtual void SetShapeRangeWidth(double points) = 0;
  // Selection.ShapeRange.Height / Width, read (points); 0 from a backend
  // that does not know the picture's size
  virtual double ShapeRangeHeight() { return 0; }
  virtual double ShapeRangeWidth() { return 0; }
  // Selection.ShapeRange.IncrementLeft / IncrementTop points: moves the
  // picture right / down from where it stands
  virtual void ShapeRangeIncrementLeft(double) {}
  virtual void ShapeRangeIncrementTop(double) {}
  // ActiveSheet.PageSetup.Order = value
  virtual void SetPageSetupOrder(int value) = 0;
  // ActiveSheet.PageSetup: paper, margins, scaling (read).
  virtual PageSetupValues GetPageSetup() = 0;
  // Columns(address).Width: the columns' width in points (read).
  virtual double GetColumnsWidth(const std::string& address) = 0;
  // ActiveSheet.HPageBreaks(i).Location.Row / VPageBreaks(i).Location.Column
  // for every manual break: the first row (column) of a new page, from 1.
  virtual std::vector<std::int32_t> GetHPageBreaks() = 0;
  virtual std::vector<std::int32_t> GetVPageBreaks() = 0;
  // ActiveSheet.ResetAllPageBreaks: no manual breaks left.
  virtual void ResetAllPageBreaks() = 0;
  // ActiveSheet.HPageBreaks.Add(Range(cell)) / VPageBreaks.Add(Range(cell)):
  // a new page starts at the cell's row (column).
  virtual void AddHPageBreak(const std::string& cell) = 0;
  virtual void AddVPageBreak(const std::string& cell) = 0;
  // ActiveWorkbook.Save
  virtual void WorkbookSave() = 0;
  // Application.Quit, DisplayAlerts, Visible
  virtual void Quit() = 0;
  virtual void SetDisplayAlerts(bool value) = 0;
  virtual void SetVisible(bool value) = 0;
};

// Starts a new, hidden application instance.
using ApplicationFactory = std::function<std::shared_ptr<ApplicationBackend>()>;

// ---- façade ---------------------------------------------------------------

// A write-only property: `object.Name = value;` calls the backend's setter.
template <class T>
class Property {
 public:
  explicit Property(std::function<void(T)> set) : set_(std::move(set)) {}
  Property& operator=(T value) {
    set_(value);
    return *this;
  }
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;

 private:
  std::function<void(T)> set_;
};

// Every object below shares the application instance it came from, as a
// reference to the real application's objects would: an object may be kept
// in a variable and used after the expression that made it
// (`auto p = sheet.Pictures().Insert(path); p.Select();`).
using BackendRef = std::shared_ptr<ApplicationBackend>;

class BorderObject {
 public:
  BorderObject(const BackendRef& b, int index)
      : LineStyle([b, index](int v) { b->SetSelectionBorderLineStyle(index, v); }),
        Weight([b, index](int v) { b->SetSelectionBorderWeight(index, v); }),
        ColorIndex([b, index](int v) { b->SetSelectionBorderColorIndex(index, v); }) {}
  Property<int> LineStyle;
  Property<int> Weight;
  Property<int> ColorIndex;
};

// A property that is also read: `double h = object.Name;`.
template <class T>
class ReadWriteProperty : public Property<T> {
 public:
  ReadWriteProperty(std::function<void(T)> set, std::function<T()> get)
      : Property<T>(std::move(set)), get_(std::move(get)) {}
  using Property<T>::operator=;
  operator T() const { return get_(); }

 private:
  std::function<T()> get_;
};

class ShapeRangeObject {
 public:
  explicit ShapeRangeObject(const BackendRef& b)
      : LockAspectRatio([b](int v) { b->SetShapeRangeLockAspectRatio(v); }),
        Height([b](double v) { b->SetShapeRangeHeight(v); }, [b] { return b->ShapeRangeHeight(); }),
        Width([b](double v) { b->SetShapeRangeWidth(v); }, [b] { return b->ShapeRangeWidth(); }),
        b_(b) {}
  Property<int> LockAspectRatio;
  ReadWriteProperty<double> Height;
  ReadWriteProperty<double> Width;
  void IncrementLeft(double points) { b_->ShapeRangeIncrementLeft(points); }
  void IncrementTop(double points) { b_->ShapeRangeIncrementTop(points); }

 private:
  BackendRef b_;
};

class SelectionObject {
 public:
  explicit SelectionObject(BackendRef b)
      : ColumnWidth([b](double v) { b->SetSelectionColumnWidth(v); }),
        RowHeight([b](double v) { b->SetSelectionRowHeight(v); }),
        FormulaR1C1([b](std::string v) { b->SetSelectionFormulaR1C1(v); }),
        HorizontalAlignment([b](int v) { b->SetSelectionHorizontalAlignment(v); }),
        VerticalAlignment([b](int v) { b->SetSelectionVerticalAlignment(v); }),
        WrapText([b](bool v) { b->SetSelectionWrapText(v); }),
        Orientation([b](int v) { b->SetSelectionOrientation(v); }),
        AddIndent([b](bool v) { b->SetSelectionAddIndent(v); }),
        ShrinkToFit([b](bool v) { b->SetSelectionShrinkToFit(v); }),
        MergeCells([b](bool v) { b->SetSelectionMergeCells(v); }),
        b_(std::move(b)) {}
  Property<double> ColumnWidth;
  Property<double> RowHeight;
  Property<std::string> FormulaR1C1;
  Property<int> HorizontalAlignment;
  Property<int> VerticalAlignment;
  Property<bool> WrapText;
  Property<int> Orientation;
  Property<bool> AddIndent;
  Property<bool> ShrinkToFit;
  Property<bool> MergeCells;
  BorderObject Borders(int index) const { return BorderObject(b_, index); }
  ShapeRangeObject ShapeRange() const { return ShapeRangeObject(b_); }

 private:
  BackendRef b_;
};

class RangeObject {
 public:
  RangeObject(BackendRef b, std::string address, bool rows)
      : b_(std::move(b)), address_(std::move(address)), rows_(rows) {}
  void Select() const { rows_ ? b_->RowsSelect(address_) : b_->RangeSelect(address_); }

 private:
  BackendRef b_;
  std::string address_;
  bool rows_;
};

class ColumnsObject {
 public:
  ColumnsObject(const BackendRef& b, const std::string& address)
      : ColumnWidth([b, address](double v) { b->SetColumnsColumnWidth(address, v); }), b_(b), address_(address) {}
  Property<double> ColumnWidth;
  // Width (read): points.
  double Width() const { return b_->GetColumnsWidth(address_); }

 private:
  BackendRef b_;
  std::string address_;
};

class PictureObject {
 public:
  PictureObject(BackendRef b, std::string path) : b_(std::move(b)), path_(std::move(path)) {}
  // Insert(path).Select is one step for the application: the inserted
  // picture is only ever used to be selected.
  void Select() const { b_->PicturesInsertSelect(path_); }

 private:
  BackendRef b_;
  std::string path_;
};

class PicturesObject {
 public:
  explicit PicturesObject(BackendRef b) : b_(std::move(b)) {}
  PictureObject Insert(const std::string& path) const { return PictureObject(b_, path); }

 private:
  BackendRef b_;
};

class PageSetupObject {
 public:
  explicit PageSetupObject(const BackendRef& b) : Order([b](int v) { b->SetPageSetupOrder(v); }), b_(b) {}
  Property<int> Order;
  // Paper, margins and scaling, read together.
  PageSetupValues Values() const { return b_->GetPageSetup(); }

 private:
  BackendRef b_;
};

// HPageBreaks / VPageBreaks: the sheet's manual page breaks of one direction.
class PageBreaksObject {
 public:
  PageBreaksObject(BackendRef b, bool rows) : b_(std::move(b)), rows_(rows) {}
  // Location.Row (Location.Column) of every break, from 1.
  std::vector<std::int32_t> Locations() const { return rows_ ? b_->GetHPageBreaks() : b_->GetVPageBreaks(); }
  // Add(Before:=Range(cell))
  void Add(const std::string& cell) const { rows_ ? b_->AddHPageBreak(cell) : b_->AddVPageBreak(cell); }

 private:
  BackendRef b_;
  bool rows_;
};

class SheetObject {
 public:
  explicit SheetObject(BackendRef b) : b_(std::move(b)) {}
  PicturesObject Pictures() const { return PicturesObject(b_); }
  PageSetupObject PageSetup() const { return PageSetupObject(b_); }
  PageBreaksObject HPageBreaks() const { return PageBreaksObject(b_, true); }
  PageBreaksObject VPageBreaks() const { return PageBreaksObject(b_, false); }
  void ResetAllPageBreaks() const { b_->ResetAllPageBreaks(); }

 private:
  BackendRef b_;
};

class DocumentPropertyObject {
 public:
  DocumentPropertyObject(const BackendRef& b, int index)
      : Value([b, index](std::string v) { b->SetBuiltinDocumentProperty(index, v); }) {}
  Property<std::string> Value;
};

class WorkbookObject {
 public:
  explicit WorkbookObject(BackendRef b) : b_(std::move(b)) {}
  DocumentPropertyObject BuiltinDocumentProperties(int index) const { return DocumentPropertyObject(b_, index); }
  void Save() const { b_->WorkbookSave(); }

 private:
  BackendRef b_;
};

class WorkbooksObject {
 public:
  explicit WorkbooksObject(BackendRef b) : b_(std::move(b)) {}
  void Open(const std::string& fullName) const { b_->WorkbooksOpen(fullName); }

 private:
  BackendRef b_;
};

class WorksheetObject {
 public:
  WorksheetObject(BackendRef b, std::string name) : b_(std::move(b)), name_(std::move(name)) {}
  void Select() const { b_->WorksheetsSelect(name_); }

 private:
  BackendRef b_;
  std::string name_;
};

// Excel.Application as the caller sees it. Holds the instance it drives.
class Application {
 public:
  explicit Application(std::shared_ptr<ApplicationBackend> b)
      : DisplayAlerts([p = b.get()](bool v) { p->SetDisplayAlerts(v); }),
        Visible([p = b.get()](bool v) { p->SetVisible(v); }),
        b_(std::move(b)) {}

  WorkbooksObject Workbooks() const { return WorkbooksObject(b_); }
  WorkbookObject ActiveWorkbook() const { return WorkbookObject(b_); }
  WorksheetObject Worksheets(const std::string& name) const { return WorksheetObject(b_, name); }
  SheetObject ActiveSheet() const { return SheetObject(b_); }
  RangeObject Range(const std::string& address) const { return RangeObject(b_, address, false); }
  RangeObject Rows(const std::string& address) const { return RangeObject(b_, address, true); }
  ColumnsObject Columns(const std::string& address) const { return ColumnsObject(b_, address); }
  SelectionObject Selection() const { return SelectionObject(b_); }
  void Quit() { b_->Quit(); }
  Property<bool> DisplayAlerts;
  Property<bool> Visible;

  const std::shared_ptr<ApplicationBackend>& backend() const { return b_; }

 private:
  std::shared_ptr<ApplicationBackend> b_;
};

}  // namespace tavolen::spreadsheet
