#include "spreadsheet/document/cell_area.h"
#include "spreadsheet/xlsx/xlsx_workbook.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "core/app_error.h"
#include "spreadsheet/document/workbook_file.h"
#include "spreadsheet/document/sheet_name.h"
#include "spreadsheet/picture/md5.h"
#include "spreadsheet/xlsx/drawing_part.h"

namespace tavolen::spreadsheet::xlsx {
namespace {

// What the opened package holds, refused: the message names the file it
// was opened from, whenever the part is read.
[[noreturn]] void Fail(const std::string& description) {
  throw AppError(error_code::kApplicationDefined, description, ErrorKind::kOpenedFile);
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

XlsxWorkbook::~XlsxWorkbook() = default;

std::unique_ptr<XlsxWorkbook> XlsxWorkbook::Open(const std::string& path) {
  std::unique_ptr<XlsxWorkbook> wb(new XlsxWorkbook);
  wb->path_ = path;
  const std::string f = "ファイル'" + path + "'";
  wb->package_ = PackageReader::Open(path, path);
  PackageReader& pkg = *wb->package_;
  if (!pkg.Has(kContentTypesPart)) {
    Fail(f + "は ZIP 形式ですが、Excel ブック (.xlsx) ではありません ([Content_Types].xml がありません)。");
  }
  wb->contentTypes_.Load(pkg.Read(kContentTypesPart), path);
  const std::string noWorkbook = f + "は Excel ブック (.xlsx) ではありません (ブックの部品がありません)。";
  if (!pkg.Has("_rels/.rels")) Fail(noWorkbook);
  wb->packageRels_.Load(pkg.Read("_rels/.rels"), path);
  const Relationship main = wb->packageRels_.FirstOfType(rel_type::kOfficeDocument);
  if (main.id.empty()) {
    if (!wb->packageRels_.FirstOfType(rel_type::kStrictOfficeDocument).id.empty()) {
      Fail(f + "は Strict Open XML 形式で保存されたブックです。この形式には対応していません。"
               "Excel ブック (.xlsx) の標準の形式で保存し直して下さい。");
    }
    Fail(noWorkbook);
  }
  wb->workbookPart_ = wb->packageRels_.Resolve(main);
  const std::string type = wb->contentTypes_.Of(wb->workbookPart_);
  if (type == content_type::kMacroWorkbook || type == content_type::kMacroTemplate || type == content_type::kAddIn ||
      pkg.Has("xl/vbaProject.bin")) {
    Fail(f + "は Excel マクロ有効ブック (.xlsm) です。マクロを含むブックはテンプレートに使えません。"
             "マクロなしの Excel ブック (.xlsx) として保存し直して下さい。");
  }
  if (type == content_type::kBinaryWorkbook) {
    Fail(f + "は Excel バイナリ ブック (.xlsb) です。この形式には対応していません。"
             "Excel ブック (.xlsx) として保存し直して下さい。");
  }
  if (!pkg.Has(wb->workbookPart_)) Fail(noWorkbook);
  if (type != content_type::kWorkbook && type != content_type::kTemplate) {
    Fail(f + "は Excel ブック (.xlsx) ではありません (ブックの部品の種類が '" + type + "' です)。");
  }
  wb->workbook_ = WorkbookPart::Parse(pkg.Read(wb->workbookPart_), wb->workbookPart_, path);
  if (wb->workbook_.strict) {
    Fail(f + "は Strict Open XML 形式で保存されたブックです。この形式には対応していません。"
             "Excel ブック (.xlsx) の標準の形式で保存し直して下さい。");
  }
  // A template (.xltx) saved under the workbook's name becomes a workbook.
  if (type == content_type::kTemplate) wb->contentTypes_.SetOverride(wb->workbookPart_, content_type::kWorkbook);

  wb->workbookRels_ = std::make_unique<Relationships>(wb->workbookPart_);
  const std::string relsPart = RelationshipsPartFor(wb->workbookPart_);
  if (pkg.Has(relsPart)) {
    wb->workbookRels_->Load(pkg.Read(relsPart), path);
  } else {
    wb->workbookRels_->LoadEmpty();
  }
  const Relationship styles = wb->workbookRels_->FirstOfType(rel_type::kStyles);
  if (!styles.id.empty() && pkg.Has(wb->workbookRels_->Resolve(styles))) {
    wb->stylesPart_ = wb->workbookRels_->Resolve(styles);
    wb->styles_.Load(pkg.Read(wb->stylesPart_), wb->stylesPart_, path);
  } else {
    wb->stylesPart_ = "xl/styles.xml";
    wb->stylesNew_ = true;
    wb->styles_.LoadNew();
  }
  wb->loaded_.resize(wb->workbook_.sheets.size());
  return wb;
}

void XlsxWorkbook::SetProperty(const std::string& element, const std::string& value) {
  if (!core_) {
    const Relationship r = packageRels_.FirstOfType(rel_type::kCoreProperties);
    const std::string part = r.id.empty() ? std::string() : packageRels_.Resolve(r);
    // The relationship may name a part of another kind (the extended
    // properties, a sheet): writing the properties there would destroy it.
    const std::string type = part.empty() || !package_->Has(part) ? std::string() : contentTypes_.Of(part);
    if (!type.empty() && type != content_type::kCoreProperties && type != "application/xml") {
      Fail("ファイル'" + path_ + "'の文書のプロパティの関係が、別の種類の部品 '" + part +
           "' を指しています。ファイルが壊れています。");
    }
    core_ = std::make_unique<CoreProperties>();
    if (!part.empty() && package_->Has(part)) {
      corePart_ = part;
      try {
        core_->Load(package_->Read(corePart_), corePart_, path_);
      } catch (const AppError& e) {
        if (e.number() == error_code::kOutOfMemory) throw;
        core_->LoadNew();  // damaged: replaced by a fresh set
      }
    } else {
      corePart_ = kDefaultCorePropertiesPart;
      coreNew_ = true;
      core_->LoadNew();
    }
  }
  core_->Set(element, value);
}

int XlsxWorkbook::FindSheet(const std::string& name) const {
  for (std::size_t i = 0; i < workbook_.sheets.size(); ++i) {
    if (document::SameSheetName(workbook_.sheets[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

int XlsxWorkbook::activeSheet() const {
  if (workbook_.sheets.empty()) return -1;
  return workbook_.activeTab < workbook_.sheets.size() ? static_cast<int>(workbook_.activeTab) : 0;
}

bool XlsxWorkbook::IsWorksheet(int index) {
  const LoadedSheet& l = loaded_.at(static_cast<std::size_t>(index));
  if (l.worksheet) return true;
  const SheetEntry& e = workbook_.sheets[static_cast<std::size_t>(index)];
  const Relationship r = workbookRels_->ById(e.relationshipId);
  const std::string part = r.id.empty() ? "" : workbookRels_->Resolve(r);
  if (part.empty() || !package_->Has(part)) {
    Fail("ファイル'" + path_ + "'のシート'" + e.name + "'の部品がありません。ファイルが壊れています。");
  }
  return r.type == rel_type::kWorksheet && contentTypes_.Of(part) == content_type::kWorksheet;
}

namespace {

// A column's drawn pixels: its own width, else the sheet's default width,
// else eight digits and the padding.
int ColumnPx(const WorksheetPart& ws, const document::ColumnModel& model, std::uint32_t col) {
  const double fallback = ws.hasDefaultColumnWidth()
                              ? ws.defaultColumnWidth()
                              : ws.baseColumnWidth() + model.paddingPx() / static_cast<double>(model.maxDigitWidthPx());
  const double width = ws.ColumnWidth(col, fallback);
  return model.pixels(static_cast<std::uint16_t>(std::clamp(width * 256.0, 0.0, 65535.0)));
}

int RowPx(const WorksheetPart& ws, std::uint32_t row) {
  return static_cast<int>(std::floor(std::max(0.0, ws.RowHeight(row)) * 96.0 / 72.0 + 0.5));
}

PixelGrid GridOf(const WorksheetPart& ws, const document::ColumnModel& model) {
  return {[&ws, model](int col) { return ColumnPx(ws, model, static_cast<std::uint32_t>(col)); },
          [&ws](int row) { return RowPx(ws, static_cast<std::uint32_t>(row)); }};
}

}  // namespace

int XlsxWorkbook::ColumnPixels(int index, std::uint32_t col) { return ColumnPx(Worksheet(index), columnModel(), col); }

int XlsxWorkbook::RowPixels(int index, std::uint32_t row) { return RowPx(Worksheet(index), row); }

PixelGrid XlsxWorkbook::Grid(int index) { return GridOf(Worksheet(index), columnModel()); }

WorksheetPart& XlsxWorkbook::Worksheet(int index) {
  LoadedSheet& l = loaded_.at(static_cast<std::size_t>(index));
  if (l.worksheet) return *l.worksheet;
  if (!IsWorksheet(index)) throw std::logic_error("not a worksheet");
  const SheetEntry& e = workbook_.sheets[static_cast<std::size_t>(index)];
  const Relationship r = workbookRels_->ById(e.relationshipId);
  const std::string part = workbookRels_->Resolve(r);
  auto w = std::make_unique<WorksheetPart>();
  w->Load(package_->Read(part), part, path_);
  auto rels = std::make_unique<Relationships>(part);
  const std::string relsPart = RelationshipsPartFor(part);
  if (package_->Has(relsPart)) {
    rels->Load(package_->Read(relsPart), path_);
  } else {
    rels->LoadEmpty();
  }
  const std::string drawingId = w->DrawingRelationshipId();
  const Relationship dr = drawingId.empty() ? Relationship{} : rels->ById(drawingId);
  if (!drawingId.empty()) {
    // The pictures go into the part the sheet's drawing names: anything but a
    // drawing part of its own (the sheet itself, the styles, a relationships
    // part, a part that is missing) would lose them or break the package.
    const std::string target = dr.id.empty() || dr.external ? dr.target : rels->Resolve(dr);
    if (dr.id.empty() || dr.external || dr.type != rel_type::kDrawing || target == part ||
        !package_->Has(target) || contentTypes_.Of(target) != content_type::kDrawing) {
      Fail("ファイル'" + path_ + "'のシート'" + e.name + "'の図形の関係 (" + drawingId + ") が描画の部品を指していません" +
           (dr.id.empty() ? std::string("。") : " (指す先: '" + target + "')。") + "ファイルが壊れています。");
    }
  }
  if (!dr.id.empty()) {
    l.drawingPart = rels->Resolve(dr);
    l.drawing = std::make_unique<DrawingPart>();
    l.drawing->Load(package_->Read(l.drawingPart), l.drawingPart, path_);
    l.drawingRels = std::make_unique<Relationships>(l.drawingPart);
    const std::string drawingRelsPart = RelationshipsPartFor(l.drawingPart);
    if (package_->Has(drawingRelsPart)) {
      l.drawingRels->Load(package_->Read(drawingRelsPart), path_);
    } else {
      l.drawingRels->LoadEmpty();
    }
  }
  // The notes' drawing, when its notes keep their size: where the template's
  // columns and rows draw their boxes, before anything changes them.
  const std::string legacyId = w->LegacyDrawingRelationshipId();
  const Relationship vr = legacyId.empty() ? Relationship{} : rels->ById(legacyId);
  if (!vr.id.empty() && !vr.external && vr.type == rel_type::kVmlDrawing) {
    const std::string target = rels->Resolve(vr);
    if (target != part && package_->Has(target)) {
      auto legacy = std::make_unique<LegacyDrawing>();
      legacy->Load(package_->Read(target), GridOf(*w, columnModel()));
      if (legacy->anyKept()) {
        l.legacyPart = target;
        l.legacy = std::move(legacy);
      }
    }
  }
  l.part = part;
  l.rels = std::move(rels);
  l.worksheet = std::move(w);
  return *l.worksheet;
}

SharedStringsPart& XlsxWorkbook::strings() {
  if (strings_) return *strings_;
  strings_ = std::make_unique<SharedStringsPart>();
  const Relationship r = workbookRels_->FirstOfType(rel_type::kSharedStrings);
  if (!r.id.empty() && package_->Has(workbookRels_->Resolve(r))) {
    stringsPart_ = workbookRels_->Resolve(r);
    strings_->Load(package_->Read(stringsPart_), stringsPart_, path_);
  } else {
    stringsPart_ = NewPartName("xl/", "sharedStrings", ".xml");
    if (stringsPart_ == "xl/sharedStrings1.xml" && !package_->Has(kDefaultSharedStringsPart)) {
      stringsPart_ = kDefaultSharedStringsPart;
    }
    stringsNew_ = true;
    strings_->LoadNew();
  }
  return *strings_;
}

std::string XlsxWorkbook::NewPartName(const std::string& folder, const std::string& stem, const std::string& ext) const {
  std::set<std::string> taken;
  for (const auto& e : package_->entries()) taken.insert(Lower(e.name));
  for (const auto& n : newParts_) taken.insert(Lower(n));
  for (std::size_t i = 1;; ++i) {
    const std::string name = folder + stem + std::to_string(i) + ext;
    if (!taken.count(Lower(name))) return name;
  }
}

void XlsxWorkbook::Save(const document::SheetPictures& pictures, picture::PictureStore* store) {
  document::SaveInPlace(path_, [&](std::FILE* file) { WritePackage(file, pictures, store); });
}

void XlsxWorkbook::WritePackage(std::FILE* file, const document::SheetPictures& pictures, picture::PictureStore* store) {
  PackageReader& pkg = *package_;
  std::map<std::string, std::pair<std::string, std::string>> written;  // lower-case name → (name, bytes)
  auto put = [&written](const std::string& name, std::string bytes) {
    written[Lower(name)] = {name, std::move(bytes)};
  };
  PackageWriter out(file, path_);
  struct NewMedia {
    std::string part;
    std::uint64_t size;
    PackageWriter::Producer produce;
  };
  std::vector<NewMedia> media;  // stored after the other parts

  // Formats added on the way and no longer used go.
  std::vector<std::uint32_t> styleMap;
  if (styles_.changed()) {
    std::vector<bool> used(styles_.formatCount(), false);
    for (const auto& l : loaded_) {
      if (l.worksheet) l.worksheet->MarkUsedStyles(used);
    }
    styleMap = styles_.DropUnusedAdded(used);
  }

  // Pictures: one drawing per sheet, media shared by equal bytes.
  std::map<std::string, std::string> mediaByDigest;  // hex digest + size → part
  for (std::size_t s = 0; s < pictures.size(); ++s) {
    const auto& pics = pictures[s];
    if (pics.empty()) continue;
    if (!store) throw AppError(error_code::kApplicationDefined, "画像のデータがありません。");
    WorksheetPart& sheet = Worksheet(static_cast<int>(s));
    LoadedSheet& l = loaded_[s];
    Relationships& sheetRels = *l.rels;
    const std::string sheetRelsPart = RelationshipsPartFor(l.part);
    if (!l.drawing) {
      l.drawingPart = NewPartName("xl/drawings/", "drawing", ".xml");
      newParts_.push_back(l.drawingPart);
      l.drawing = std::make_unique<DrawingPart>();
      l.drawing->LoadNew();
      l.drawingRels = std::make_unique<Relationships>(l.drawingPart);
      l.drawingRels->LoadEmpty();
      const std::string id = sheetRels.Add(rel_type::kDrawing, sheetRels.TargetFor(l.drawingPart));
      sheet.SetDrawingRelationshipId(id, sheet.RelationshipsPrefix());
      contentTypes_.SetOverride(l.drawingPart, content_type::kDrawing);
    }
    DrawingPart& drawing = *l.drawing;
    drawing.HoldKeptShapes();
    Relationships& drawingRels = *l.drawingRels;
    const std::string& drawingPart = l.drawingPart;
    const std::string drawingRelsPart = RelationshipsPartFor(drawingPart);

    // Where each picture's corner lies from the sheet's top-left, for the
    // shape's own transform (the anchor is what readers place it by).
    const document::ColumnModel model = columnModel();
    const double defaultWidth = sheet.hasDefaultColumnWidth()
                                    ? sheet.defaultColumnWidth()
                                    : model.stored(sheet.baseColumnWidth()) / 256.0;
    std::vector<std::int64_t> colX(1, 0);
    auto columnX = [&](std::uint32_t col) {
      while (colX.size() <= col) {
        const auto c = static_cast<std::uint32_t>(colX.size() - 1);
        const double w = sheet.ColumnWidth(c, defaultWidth);
        const auto stored = static_cast<std::uint16_t>(std::min(65535.0, std::floor(w * 256.0 + 0.5)));
        colX.push_back(colX.back() + model.pixels(stored) * kEmuPerPixel);
      }
      return colX[col];
    };
    std::vector<std::size_t> order(pics.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return pics[a].row < pics[b].row; });
    std::vector<std::int64_t> rowY(pics.size());
    {
      double y = 0;
      std::uint32_t r = 0;
      for (std::size_t k : order) {
        for (; r < pics[k].row; ++r) y += sheet.RowHeight(r);
        rowY[k] = std::llround(y * kEmuPerPoint);
      }
    }

    std::map<std::string, std::string> relByMedia;
    for (std::size_t i = 0; i < pics.size(); ++i) {
      const document::PlacedPicture& p = pics[i];
      const picture::StoredPicture sp = store->Result(p.id, p.widthPoints, p.heightPoints);
      const std::string key = picture::ToHex(sp.uid) + "/" + std::to_string(sp.size);
      std::string mediaPart;
      auto found = mediaByDigest.find(key);
      if (found != mediaByDigest.end()) {
        mediaPart = found->second;
      } else {
        // A picture the template already holds is shared too.
        for (const auto& e : pkg.entries()) {
          if (e.size != sp.size || Lower(e.name).rfind("xl/media/", 0) != 0) continue;
          const std::string bytes = pkg.ReadPicture(pkg.Find(e.name));
          const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
          if (picture::ComputeMd5({data, bytes.size()}) == sp.uid) {
            mediaPart = e.name;
            break;
          }
        }
        if (mediaPart.empty()) {
          const bool png = sp.format == picture::PictureFormat::kPng;
          mediaPart = NewPartName("xl/media/", "image", png ? ".png" : ".jpeg");
          newParts_.push_back(mediaPart);
          contentTypes_.EnsureDefault(png ? "png" : "jpeg", png ? "image/png" : "image/jpeg");
          const picture::PictureId id = p.id;
          const std::uint64_t size = sp.size;
          media.push_back({mediaPart, size, [store, id](const auto& sink) { store->ReadStored(id, sink); }});
        }
        mediaByDigest.emplace(key, mediaPart);
      }
      auto rel = relByMedia.find(mediaPart);
      if (rel == relByMedia.end()) {
        rel = relByMedia.emplace(mediaPart, drawingRels.Add(rel_type::kImage, drawingRels.TargetFor(mediaPart))).first;
      }
      AnchoredPicture a;
      a.row = p.row;
      a.col = p.col;
      a.x = columnX(p.col);
      a.y = rowY[i];
      // A picture moved within the sheet: the cell its corner falls in, and
      // the offset there.
      if (p.leftPoints > 0) {
        std::int64_t off = std::llround(p.leftPoints * kEmuPerPoint);
        a.x += off;
        while (a.col < document::kOoxmlSheet.columns - 1 && off >= columnX(a.col + 1) - columnX(a.col)) {
          off -= columnX(a.col + 1) - columnX(a.col);
          ++a.col;
        }
        a.colOff = off;
      }
      if (p.topPoints > 0) {
        std::int64_t off = std::llround(p.topPoints * kEmuPerPoint);
        a.y += off;
        while (a.row < document::kOoxmlSheet.rows - 1 && off >= std::llround(sheet.RowHeight(a.row) * kEmuPerPoint)) {
          off -= std::llround(sheet.RowHeight(a.row) * kEmuPerPoint);
          ++a.row;
        }
        a.rowOff = off;
      }
      a.cx = std::llround(p.widthPoints * kEmuPerPoint);
      a.cy = std::llround(p.heightPoints * kEmuPerPoint);
      a.lockAspectRatio = p.lockAspectRatio;
      a.relationshipId = rel->second;
      a.description = BaseName(p.sourcePath);
      drawing.Add(a);
    }
    put(drawingPart, drawing.Save());
    put(drawingRelsPart, drawingRels.Save());
    if (sheetRels.changed()) put(sheetRelsPart, sheetRels.Save());
  }

  // The template's shapes that keep their size under the run's columns and
  // rows (on sheets without new pictures; the others were saved above).
  for (std::size_t s = 0; s < loaded_.size(); ++s) {
    LoadedSheet& l = loaded_[s];
    if (s < pictures.size() && !pictures[s].empty()) continue;
    if (l.worksheet && l.worksheet->changed() && l.drawing && l.drawing->HoldKeptShapes()) {
      put(l.drawingPart, l.drawing->Save());
    }
  }

  // The notes that keep their size, over the run's columns and rows.
  for (std::size_t s = 0; s < loaded_.size(); ++s) {
    LoadedSheet& l = loaded_[s];
    if (!l.worksheet || !l.worksheet->changed() || !l.legacy) continue;
    if (auto text = l.legacy->Hold(Grid(static_cast<int>(s)))) put(l.legacyPart, std::move(*text));
  }

  for (const auto& l : loaded_) {
    if (l.worksheet && l.worksheet->changed()) put(l.part, l.worksheet->Save(styleMap));
  }
  if (styles_.changed()) {
    if (stylesNew_) {
      workbookRels_->Add(rel_type::kStyles, workbookRels_->TargetFor(stylesPart_));
      contentTypes_.SetOverride(stylesPart_, content_type::kStyles);
    }
    put(stylesPart_, styles_.Save());
  }
  if (strings_ && strings_->changed()) {
    if (stringsNew_) {
      workbookRels_->Add(rel_type::kSharedStrings, workbookRels_->TargetFor(stringsPart_));
      contentTypes_.SetOverride(stringsPart_, content_type::kSharedStrings);
    }
    put(stringsPart_, strings_->Save());
  }
  if (core_) {
    if (coreNew_) {
      packageRels_.Add(rel_type::kCoreProperties, corePart_);
      contentTypes_.SetOverride(corePart_, content_type::kCoreProperties);
    }
    put(corePart_, core_->Save());
  }
  if (workbookRels_->changed()) put(RelationshipsPartFor(workbookPart_), workbookRels_->Save());
  if (packageRels_.changed()) put("_rels/.rels", packageRels_.Save());
  if (contentTypes_.changed()) put(kContentTypesPart, contentTypes_.Save());

  // The package's parts in their order, the changed ones written again;
  // then the new ones, the pictures last.
  for (std::size_t i = 0; i < pkg.entries().size(); ++i) {
    auto it = written.find(Lower(pkg.entries()[i].name));
    if (it == written.end()) {
      out.Copy(pkg, static_cast<std::int64_t>(i));
    } else {
      out.AddDeflated(pkg.entries()[i].name, std::move(it->second.second));
      written.erase(it);
    }
  }
  for (auto& [lower, part] : written) out.AddDeflated(part.first, std::move(part.second));
  for (auto& m : media) out.AddStored(m.part, m.size, std::move(m.produce));
  out.Close();
}

}  // namespace tavolen::spreadsheet::xlsx
