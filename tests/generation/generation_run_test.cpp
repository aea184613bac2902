#include "generation/generation_run.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/app_error.h"
#include "core/program_state.h"
#include "settings/settings.h"
#include "platform/file_copy.h"
#include "spreadsheet/testing/recording_application.h"
#include "support/files.h"
#include "support/scratch_folder.h"
#include "support/without_privileges.h"

namespace tavolen::generation {
namespace {

namespace fs = std::filesystem;

using spreadsheet::testing::CallLog;
using spreadsheet::testing::Quoted;
using spreadsheet::testing::RecordingApplication;
using spreadsheet::testing::RecordingFactory;

// The main window as the run sees it: plain values, and every effect written
// into the shared call log.
class FakeRunForm : public RunForm {
 public:
  explicit FakeRunForm(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

  std::string path = "/out/";
  std::string fileName = "site";
  std::string title = "現場写真";
  std::string subTitle = "第1工区";
  std::string comment = "工事写真帳";
  std::vector<std::string> images;
  std::vector<std::vector<std::string>> captions;  // by entry; missing: none

  // Observed effects.
  std::vector<std::pair<std::string, std::string>> messages;  // text, title
  std::string progress;
  int pointer = 0;
  bool reviewEnabled = false;
  int windowEnabled = 0;
  std::function<void(const std::string&)> onProgress;

  std::string PathText() override { return path; }
  std::string FileNameText() override { return fileName; }
  std::string TitleText() override { return title; }
  std::string SubTitleText() override { return subTitle; }
  std::string CommentText() override { return comment; }
  int ImageCount() override { return static_cast<int>(images.size()); }
  std::string ImageAt(int index) override { return images.at(static_cast<std::size_t>(index)); }
  std::vector<std::string> CaptionAt(int index) override {
    const auto at = static_cast<std::size_t>(index);
    return at < captions.size() ? captions[at] : std::vector<std::string>();
  }
  void SetProgress(const std::string& caption) override {
    progress = caption;
    log_->Add("lblKeika = " + Quoted(caption));
    if (onProgress) onProgress(caption);
  }
  void EnableReview() override {
    reviewEnabled = true;
    log_->Add("cmdExcel.Enabled = True");
  }
  void EnableWindow() override {
    ++windowEnabled;
    log_->Add("Enabled = True");
  }
  void ShowMessage(const std::string& text, const std::string& title) override {
    messages.emplace_back(text, title);
    log_->Add("MsgBox(" + Quoted(text) + ", " + Quoted(title) + ")");
  }
  void SetMousePointer(int value) override {
    pointer = value;
    log_->Add("MousePointer = " + std::to_string(value));
  }

 private:
  std::shared_ptr<CallLog> log_;
};

std::vector<std::string> Photos(int n) {
  std::vector<std::string> photos;
  for (int i = 1; i <= n; ++i) photos.push_back("/photos/p" + std::to_string(i) + ".jpg");
  return photos;
}

std::vector<std::string> ReadLines(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

const std::string CR = "\r";

std::string GenericMessage(const std::string& number, const std::string& description) {
  return "ｴﾗｰNo:" + number + CR + "場所、ｴﾗｰNo、内容を控え連絡下さい。" + "内容:" + description;
}

class GenerationRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedSettings_ = settings::Settings();
    // The worked example: H 5, W 6.5, C 4, G 1, P 2, k 3.
    auto& s = settings::Settings();
    s.ImageHeightCm = 5;
    s.ImageWidthCm = 6.5;
    s.CommentWidthCm = 4;
    s.ImageGapRows = 1;
    s.PageGapRows = 2;
    s.ImagesPerPage = 3;
    s.SaveFolder = "";

    ProgramState& state = State();
    state = ProgramState{};
    state.AppFolder = "/app/";

    form.images = Photos(7);
    services.startApplication = RecordingFactory(app);
    services.copyFile = [this](const std::string& from, const std::string& to) {
      log->Add("FileCopy(" + Quoted(from) + ", " + Quoted(to) + ")");
      if (copyHook) copyHook(from, to);
    };
    // The output is held without touching the disk; the run works on it under its own name.
    services.takeOutput = [](const std::string& output) -> std::unique_ptr<OutputHold> {
      struct InPlace : OutputHold {
        explicit InPlace(std::string name) : name(std::move(name)) {}
        std::string WorkingCopy() override { return name; }
        void PutInPlace() override {}
        std::string name;
      };
      return std::make_unique<InPlace>(output);
    };
  }

  void TearDown() override {
    settings::Settings() = savedSettings_;
    State() = ProgramState{};
  }

  // The lines from the first one that starts with `prefix`.
  std::vector<std::string> LinesFrom(const std::string& prefix) const {
    const auto& lines = log->Lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind(prefix, 0) == 0) return {lines.begin() + static_cast<long>(i), lines.end()};
    }
    return {};
  }

  bool Logged(const std::string& prefix) const { return !LinesFrom(prefix).empty(); }

  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  std::shared_ptr<RecordingApplication> app = std::make_shared<RecordingApplication>(log);
  FakeRunForm form{log};
  RunServices services;
  std::function<void(const std::string&, const std::string&)> copyHook;

 private:
  settings::SettingsRecord savedSettings_;
};

// ---- the whole run ----

TEST_F(GenerationRunTest, WorkedExampleMakesExactlyTheGoldenCalls) {
  GenerationRun(form, services);

  std::vector<std::string> expected = ReadLines(TAVOLEN_TEST_DATA_DIR "/generation/worked_example_run.txt");
  ASSERT_FALSE(expected.empty());
  const auto& actual = log->Lines();
  for (std::size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
    ASSERT_EQ(i < actual.size() ? actual[i] : "<missing>", i < expected.size() ? expected[i] : "<none>")
        << "line " << i + 1;
  }

  ProgramState& state = State();
  EXPECT_EQ(state.OutputFileName, "site.xls");
  EXPECT_EQ(state.ExcelSession, nullptr);
  EXPECT_EQ(state.ExcelStarted, 0);
  EXPECT_EQ(state.ListCursor, 7);
  EXPECT_EQ(form.progress, "7/7");
  EXPECT_TRUE(form.reviewEnabled);
  EXPECT_EQ(form.windowEnabled, 0);
  EXPECT_EQ(form.pointer, 0);
  EXPECT_TRUE(app->Saved());
  EXPECT_TRUE(app->QuitCalled());
  // The run let go of the application: only the test holds it now.
  EXPECT_EQ(app.use_count(), 1 + 1);  // `app` and the factory's copy
}

// ---- captions ----

// The calls after the first ruling of column I (`ruledI`) in `lines`, up to
// the next photograph's progress or the page order.
std::vector<std::string> CaptionCalls(const std::vector<std::string>& lines, const std::string& ruledI) {
  std::vector<std::string> calls;
  auto at = std::find(lines.begin(), lines.end(), "Range(" + Quoted(ruledI) + ").Select");
  if (at == lines.end() || lines.end() - at < 7) return calls;
  for (at += 7; at != lines.end() && at->rfind("lblKeika", 0) != 0 && at->rfind("ActiveSheet.PageSetup", 0) != 0; ++at) {
    calls.push_back(*at);
  }
  return calls;
}

TEST_F(GenerationRunTest, CaptionsGoBesideThePictureAsLeftAlignedShrunkText) {
  // Photograph 1 (B3, comments in D) its own caption, photograph 4 (G3,
  // comments in I) the pattern, photograph 7 (B32) an empty caption of its
  // own, which is none: the pattern again.
  settings::Settings().CaptionPattern = {"{ファイル名}", "", "No.{番号}"};
  form.captions = {{"基礎工", "=A1+1", "123", "", "'x"}, {}, {}, {}, {}, {}, {"", ""}};
  GenerationRun(form, services);
  ASSERT_EQ(form.messages.back().first, kDoneMessage);
  const auto& lines = log->Lines();

  EXPECT_EQ(CaptionCalls(lines, "I3:I10"),
            (std::vector<std::string>{
                "Range(\"D3:D7\").Select", "Selection.HorizontalAlignment = -4131", "Selection.ShrinkToFit = True",
                "Range(\"D3\").Select", "Selection.FormulaR1C1 = \"'基礎工\"", "Range(\"D4\").Select",
                "Selection.FormulaR1C1 = \"'=A1+1\"", "Range(\"D5\").Select", "Selection.FormulaR1C1 = \"'123\"",
                "Range(\"D7\").Select", "Selection.FormulaR1C1 = \"''x\""}));
  // Photograph 4 is the right block's first.
  const auto fourth = std::find(lines.begin(), lines.end(), "ActiveSheet.Pictures.Insert(\"/photos/p4.jpg\").Select");
  ASSERT_NE(fourth, lines.end());
  EXPECT_EQ(CaptionCalls({fourth, lines.end()}, "I3:I10"),
            (std::vector<std::string>{"Range(\"I3:I5\").Select", "Selection.HorizontalAlignment = -4131",
                                      "Selection.ShrinkToFit = True", "Range(\"I3\").Select",
                                      "Selection.FormulaR1C1 = \"'p4.jpg\"", "Range(\"I5\").Select",
                                      "Selection.FormulaR1C1 = \"'No.4\""}));
  const auto seventh = std::find(lines.begin(), lines.end(), "ActiveSheet.Pictures.Insert(\"/photos/p7.jpg\").Select");
  ASSERT_NE(seventh, lines.end());
  EXPECT_EQ(CaptionCalls({seventh, lines.end()}, "I32:I39"),
            (std::vector<std::string>{"Range(\"D32:D34\").Select", "Selection.HorizontalAlignment = -4131",
                                      "Selection.ShrinkToFit = True", "Range(\"D32\").Select",
                                      "Selection.FormulaR1C1 = \"'p7.jpg\"", "Range(\"D34\").Select",
                                      "Selection.FormulaR1C1 = \"'No.7\""}));
}

TEST_F(GenerationRunTest, WithoutCaptionsOrPatternTheCallsAreThoseOfAPlainRun) {
  settings::Settings().CaptionPattern = {};
  form.captions = {{}, {"", ""}};
  GenerationRun(form, services);
  EXPECT_EQ(log->Lines(), ReadLines(TAVOLEN_TEST_DATA_DIR "/generation/worked_example_run.txt"));
}

TEST_F(GenerationRunTest, ACaptionLongerThanThePicturesRowsFailsNamingThePhotograph) {
  // R is 9 rows in the worked example.
  form.captions = {{}, std::vector<std::string>(10, "x")};
  GenerationRun(form, services);
  ASSERT_EQ(form.messages.size(), 1u);
  EXPECT_NE(form.messages[0].first.find("ｴﾗｰNo:5"), std::string::npos);
  EXPECT_NE(form.messages[0].first.find("/photos/p2.jpg"), std::string::npos);
  EXPECT_FALSE(app->Saved());
}

// 縦横比を保つ: each picture read back at its inserted (upright) size, then
// drawn at its own proportions as large as the box allows and centred in it.
TEST_F(GenerationRunTest, KeepAspectRatioSizesAndCentresEachPicture) {
  settings::Settings().KeepAspectRatio = true;
  form.images = Photos(1);
  struct Case {
    const char* what;
    double insertedW, insertedH;  // points, as inserted
    std::vector<std::string> sizing;
  };
  const Case cases[] = {
      // 3:4 portrait in the 141 x 183 pt box: as high, 105.75 wide, 38.625 pt in.
      {"portrait", 225, 300,
       {"Selection.ShapeRange.Height = 141", "Selection.ShapeRange.Width = 105.75",
        "Selection.ShapeRange.IncrementLeft 38.625"}},
      // 2:1 landscape: as wide, 91.5 high, 24.75 pt down.
      {"wide", 400, 200,
       {"Selection.ShapeRange.Height = 91.5", "Selection.ShapeRange.Width = 183",
        "Selection.ShapeRange.IncrementTop 24.75"}},
      // Unknown proportions (the double reads 0 x 0): the box itself.
      {"unknown", 0, 0, {"Selection.ShapeRange.Height = 141", "Selection.ShapeRange.Width = 183"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log->Clear();
    app = std::make_shared<RecordingApplication>(log);
    services.startApplication = RecordingFactory(app);
    app->SetInsertedPictureSize(c.insertedW, c.insertedH);
    GenerationRun(form, services);
    std::vector<std::string> lines = LinesFrom("Selection.ShapeRange.LockAspectRatio");
    ASSERT_GE(lines.size(), 3 + c.sizing.size());
    std::vector<std::string> expected = {"Selection.ShapeRange.LockAspectRatio = 0", "? Selection.ShapeRange.Width",
                                         "? Selection.ShapeRange.Height"};
    expected.insert(expected.end(), c.sizing.begin(), c.sizing.end());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(expected.size())), expected);
    EXPECT_EQ(form.progress, "1/1");
  }
}

// ---- input checks ----

TEST_F(GenerationRunTest, InputChecksShowOneUntitledMessageAndTouchNothing) {
  struct Case {
    const char* what;
    std::string path, fileName;
    int images;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"no folder", "", "site", 3, "フォルダを指定下さい。"},
      {"no folder, no name, no photos", "", "", 0, "フォルダを指定下さい。"},
      {"no file name", "/out/", "", 3, "ファイル名を指定下さい。"},
      {"no file name, no photos", "/out/", "", 0, "ファイル名を指定下さい。"},
      {"no photographs", "/out/", "site", 0, "ファイルを選択下さい。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log->Clear();
    State().OutputFileName = "before.xls";
    State().ExcelStarted = 1;
    FakeRunForm f(log);
    f.path = c.path;
    f.fileName = c.fileName;
    f.images = Photos(c.images);
    f.pointer = -1;
    GenerationRun(f, services);
    ASSERT_EQ(f.messages.size(), 1u);
    EXPECT_EQ(f.messages[0].first, c.message);
    EXPECT_EQ(f.messages[0].second, "");  // the application title "prjDranvel"
    EXPECT_EQ(log->Lines().size(), 1u);    // no pointer, no copy, no application
    EXPECT_EQ(f.pointer, -1);
    EXPECT_EQ(State().OutputFileName, "before.xls");
    EXPECT_EQ(State().ExcelStarted, 1);
  }
}

TEST_F(GenerationRunTest, BlankTextsPassTheChecksAndAreUsedAsTyped) {
  form.path = "  ";
  form.fileName = "  ";
  GenerationRun(form, services);
  EXPECT_TRUE(Logged("FileCopy(\"/app/list.dat\", \"    .xls\")"));
  EXPECT_TRUE(Logged("Workbooks.Open(\"    .xls\")"));
  EXPECT_EQ(form.messages.back().first, "終了");
}

// ---- output names ----

TEST_F(GenerationRunTest, FileNameRules) {
  struct Case {
    std::string typed, output;
  };
  const std::vector<Case> cases = {
      {"abc.XLS", "abc.XLS"},   {"abc.xls", "abc.xls"},       {"abc.XlS", "abc.XlS"},
      {"abc", "abc.xls"},       {"abc.xlsx", "abc.xlsx.xls"}, {"xls", "xls.xls"},
      {"  ", "  .xls"},         {".xls", ".xls"},             {"a.xls ", "a.xls .xls"},
      {"写真帳.xls", "写真帳.xls"}, {"写真帳", "写真帳.xls"},       {"写.XLS", "写.XLS"},
      {"ａ．ＸＬＳ", "ａ．ＸＬＳ.xls"},  // full-width letters are other characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(OutputFileNameFor(c.typed), c.output);
  }
  // An Office Open XML template: the same rule with ".xlsx" and five characters.
  const std::vector<Case> ooxml = {
      {"台帳", "台帳.xlsx"},       {"台帳.xls", "台帳.xls.xlsx"}, {"abc.XLSX", "abc.XLSX"},
      {"abc.xLsX", "abc.xLsX"},   {"xlsx", "xlsx.xlsx"},        {".xlsx", ".xlsx"},
      {"写.xlsx", "写.xlsx"},      {"ａ．ｘｌｓｘ", "ａ．ｘｌｓｘ.xlsx"},
  };
  for (const Case& c : ooxml) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(OutputFileNameFor(c.typed, spreadsheet::WorkbookFormat::kOfficeOpenXml), c.output);
  }
  // Through a run: the copy, the open and the state all use the chosen name.
  for (const Case& c : {cases[0], cases[3], cases[4], cases[5]}) {
    SCOPED_TRACE(c.typed);
    log->Clear();
    auto fresh = std::make_shared<RecordingApplication>(log);
    services.startApplication = RecordingFactory(fresh);
    form.fileName = c.typed;
    GenerationRun(form, services);
    EXPECT_EQ(State().OutputFileName, c.output);
    EXPECT_TRUE(Logged("FileCopy(\"/app/list.dat\", \"/out/" + c.output + "\")"));
    EXPECT_TRUE(Logged("Workbooks.Open(\"/out/" + c.output + "\")"));
  }
}

TEST_F(GenerationRunTest, FolderAndFileNameAreJoinedWithoutASeparator) {
  form.path = "/work/photos";
  form.fileName = "list";
  State().AppFolder = "/opt/tavolen//";
  GenerationRun(form, services);
  EXPECT_EQ(log->Lines()[1], "FileCopy(\"/opt/tavolen//list.dat\", \"/work/photoslist.xls\")");
  EXPECT_EQ(log->Lines()[3], "Workbooks.Open(\"/work/photoslist.xls\")");
}

TEST_F(GenerationRunTest, FieldsAreReadAtTheStepThatUsesThem) {
  // The run opens the working copy it made for the output named when the
  // copy was made, whatever the folder box says later; the settings of the
  // placements are read photograph by photograph.
  copyHook = [this](const std::string&, const std::string&) { form.path = "/later/"; };
  form.onProgress = [](const std::string& caption) {
    if (caption == "2/7") settings::Settings().ImageGapRows = 4;
  };
  GenerationRun(form, services);
  EXPECT_TRUE(Logged("FileCopy(\"/app/list.dat\", \"/out/site.xls\")"));
  EXPECT_TRUE(Logged("Workbooks.Open(\"/out/site.xls\")"));
  EXPECT_TRUE(Logged("Range(\"B3\").Select"));   // first photograph with G = 1
  EXPECT_TRUE(Logged("Range(\"B15\").Select"));  // second one with G = 4
}

// ---- the error path ----

struct FailureCase {
  const char* what;
  bool inCopy;           // fail the copy; otherwise the application call `prefix`
  std::string prefix;
  std::int32_t number;
  std::string message;
  std::vector<std::string> after;  // the lines after the message
  std::string description = "what went wrong";
  ErrorKind kind = ErrorKind::kPlain;
};

TEST_F(GenerationRunTest, ErrorPathByNumber) {
  const std::string m70 = "Excelファイルが開かれています。" + CR + "Excelファイルを閉じて下さい。" + CR + "本ソフトを終了します。";
  const std::string m76 = "ファイルが存在しません。" + CR + "list.datを同一フォルダに格納下さい。";
  const std::string m50289 = "プロジェクトが保護されています。" + CR + "保護を解除してから選択下さい。" + CR + "本ソフトを終了します。";
  const std::vector<FailureCase> cases = {
      // A file nothing holds but that may not be written: its own description, which names it.
      {"70 from the copy", true, "", 70, "what went wrong", {"MousePointer = 0", "Enabled = True"}},
      {"76 from the copy", true, "", 76, m76, {"MousePointer = 0"}},
      {"61 from the copy", true, "", 61, GenericMessage("61", "what went wrong"), {"Enabled = True", "MousePointer = 0"}},
      {"50289 from the application", false, "Workbooks.Open", 50289, m50289, {"MousePointer = 0", "Enabled = True"}},
      {"70 from the application", false, "ActiveWorkbook.Save", 70, "what went wrong",
       {"MousePointer = 0", "Enabled = True"}},
      {"70 for a file another program holds", false, "ActiveWorkbook.Save", 70,
       m70 + CR + "ファイル「/out/site.xls」は他のプログラムが開いているため書き込めません。",
       {"MousePointer = 0", "Enabled = True"},
       "ファイル「/out/site.xls」は他のプログラムが開いているため書き込めません。",
       ErrorKind::kHeldOpen},
      // What tells the held file is the failure's kind, not how its text ends.
      {"70 that only reads like a held file", false, "ActiveWorkbook.Save", 70,
       "ファイル「/out/site.xls」は他のプログラムが開いているため書き込めません。",
       {"MousePointer = 0", "Enabled = True"},
       "ファイル「/out/site.xls」は他のプログラムが開いているため書き込めません。"},
      {"1004 from the application",
       false,
       "ActiveWorkbook.Save",
       1004,
       GenericMessage("1004", "what went wrong"),
       {"Application.DisplayAlerts = False", "Application.Quit", "Enabled = True", "MousePointer = 0"}},
      {"negative number",
       false,
       "Selection.ShapeRange.Height",
       -2147417848,
       GenericMessage("-2147417848", "what went wrong"),
       {"Application.DisplayAlerts = False", "Application.Quit", "Enabled = True", "MousePointer = 0"}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    log->Clear();
    State() = ProgramState{};
    State().AppFolder = "/app/";
    auto fresh = std::make_shared<RecordingApplication>(log);
    services.startApplication = RecordingFactory(fresh);
    AppError error(c.number, c.description, c.kind);
    copyHook = nullptr;
    if (c.inCopy) {
      copyHook = [error](const std::string&, const std::string&) { throw error; };
    } else {
      fresh->FailCall(c.prefix, error);
    }
    FakeRunForm f(log);
    f.images = Photos(2);
    GenerationRun(f, services);

    std::vector<std::string> expected = {"MsgBox(" + Quoted(c.message) + ", \"Tavolen\")"};
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(LinesFrom("MsgBox("), expected);
    ASSERT_EQ(f.messages.size(), 1u);
    EXPECT_FALSE(f.reviewEnabled);
    EXPECT_EQ(f.pointer, 0);
    EXPECT_FALSE(fresh->Saved());
    EXPECT_EQ(State().OutputFileName, "site.xls");
    // No failure releases the application or resets the flag.
    EXPECT_EQ(State().ExcelStarted, c.inCopy ? 0 : 1);
    EXPECT_EQ(State().ExcelSession != nullptr, !c.inCopy);
  }
}

TEST_F(GenerationRunTest, FailuresWithoutANumberOfTheirOwn) {
  struct Case {
    const char* what;
    std::function<void()> fail;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"out of memory", [] { throw std::bad_alloc(); }, GenericMessage("7", "メモリが不足しています。")},
      {"library failure", [] { throw std::runtime_error("boom"); }, GenericMessage("51", "内部エラーです。boom")},
      {"anything else", [] { throw 42; }, GenericMessage("51", "内部エラーです。")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log->Clear();
    copyHook = [&c](const std::string&, const std::string&) { c.fail(); };
    FakeRunForm f(log);
    f.images = Photos(1);
    EXPECT_NO_THROW(GenerationRun(f, services));
    ASSERT_EQ(f.messages.size(), 1u);
    EXPECT_EQ(f.messages[0].first, c.message);
    EXPECT_EQ(f.messages[0].second, "Tavolen");
  }
}

TEST_F(GenerationRunTest, StartFailureAndAMissingApplicationQuitNothing) {
  // The start itself fails: no application of this run exists.
  services.startApplication = []() -> std::shared_ptr<spreadsheet::ApplicationBackend> {
    throw AppError(429, "cannot start");
  };
  GenerationRun(form, services);
  EXPECT_EQ(form.messages.back().first, GenericMessage("429", "cannot start"));
  EXPECT_EQ(State().ExcelStarted, 0);

  // A factory that hands back nothing is a failure too, not a crash.
  FakeRunForm second(log);
  second.images = Photos(1);
  services.startApplication = [] { return std::shared_ptr<spreadsheet::ApplicationBackend>(); };
  GenerationRun(second, services);
  ASSERT_EQ(second.messages.size(), 1u);
  EXPECT_EQ(second.messages[0].first.rfind("ｴﾗｰNo:429" + CR, 0), 0u);
  EXPECT_EQ(State().ExcelStarted, 0);
}

TEST_F(GenerationRunTest, AStaleApplicationOfAnEarlierRunIsNotQuit) {
  // An earlier run failed after starting its application: flag and session stay.
  auto stale = std::make_shared<RecordingApplication>(log);
  State().ExcelSession = stale;
  State().ExcelStarted = 1;
  copyHook = [](const std::string&, const std::string&) { throw AppError(61, "disk full"); };
  GenerationRun(form, services);
  EXPECT_EQ(form.messages.back().first, GenericMessage("61", "disk full"));
  EXPECT_FALSE(stale->QuitCalled());
  EXPECT_EQ(stale->OwnCallCount(), 0u);
  EXPECT_EQ(State().ExcelStarted, 0);  // cleared as the run began
}

TEST_F(GenerationRunTest, AnApplicationThatNoLongerAnswersStillGivesTheWindowBack) {
  app->FailCall("ActiveWorkbook.Save", AppError(1004, "save refused"));
  app->FailCall("Application.DisplayAlerts", AppError(462, "gone"));
  EXPECT_NO_THROW(GenerationRun(form, services));
  EXPECT_EQ(LinesFrom("MsgBox("), (std::vector<std::string>{"MsgBox(" + Quoted(GenericMessage("1004", "save refused")) +
                                                                ", \"Tavolen\")",
                                                            "Application.DisplayAlerts = False", "Enabled = True",
                                                            "MousePointer = 0"}));
}

// ---- layout failures reach the run ----

TEST_F(GenerationRunTest, ZeroImagesPerPageStopsAtTheRowCount) {
  settings::Settings().ImagesPerPage = 0;
  GenerationRun(form, services);
  // Column widths were written; the row range was not.
  EXPECT_TRUE(Logged("Columns(\"I:I\").ColumnWidth = 20"));
  EXPECT_FALSE(Logged("Rows("));
  EXPECT_EQ(LinesFrom("Columns(\"I:I\")"),
            (std::vector<std::string>{"Columns(\"I:I\").ColumnWidth = 20",
                                      "MsgBox(" + Quoted(GenericMessage("11", "0 で除算しました。")) + ", \"Tavolen\")",
                                      "Application.DisplayAlerts = False", "Application.Quit", "Enabled = True",
                                      "MousePointer = 0"}));
  EXPECT_FALSE(app->Saved());
}

TEST_F(GenerationRunTest, SmallGapsAreRefusedByTheSheetAtTheFirstLabel) {
  struct Case {
    std::uint8_t P, G;
    const char* cell;
  };
  for (Case c : {Case{0, 0, "D-1"}, Case{1, 0, "D0"}, Case{0, 1, "D0"}}) {
    SCOPED_TRACE(c.cell);
    log->Clear();
    auto fresh = std::make_shared<RecordingApplication>(log);
    services.startApplication = RecordingFactory(fresh);
    settings::Settings().PageGapRows = c.P;
    settings::Settings().ImageGapRows = c.G;
    FakeRunForm f(log);
    f.images = Photos(3);
    GenerationRun(f, services);
    std::vector<std::string> tail = LinesFrom("lblKeika");
    ASSERT_GE(tail.size(), 3u);
    EXPECT_EQ(tail[0], "lblKeika = \"1/3\"");
    EXPECT_EQ(tail[1], "Range(\"" + std::string(c.cell) + "\").Select");
    EXPECT_EQ(tail[2].rfind("MsgBox(\"ｴﾗｰNo:1004" + CR, 0), 0u) << tail[2];
    EXPECT_TRUE(fresh->QuitCalled());
    EXPECT_EQ(State().ListCursor, 0);
  }
}

TEST_F(GenerationRunTest, RowCountPastTheSheetFailsBeforeAnyPhotograph) {
  // k 3 and R 9: 3640 photographs need 65529 rows, 3641 need 65556.
  form.images = Photos(3641);
  GenerationRun(form, services);
  EXPECT_TRUE(Logged("Rows(\"1:65556\").Select"));
  EXPECT_FALSE(Logged("lblKeika"));
  EXPECT_EQ(form.messages.back().first.rfind("ｴﾗｰNo:1004" + CR, 0), 0u);

  log->Clear();
  auto fresh = std::make_shared<RecordingApplication>(log);
  services.startApplication = RecordingFactory(fresh);
  FakeRunForm fits(log);
  fits.images = Photos(3640);
  GenerationRun(fits, services);
  EXPECT_TRUE(Logged("Rows(\"1:65529\").Select"));
  EXPECT_EQ(fits.messages.back().first, "終了");
  EXPECT_EQ(fits.progress, "3640/3640");
  EXPECT_EQ(State().ListCursor, 3640);
}

TEST_F(GenerationRunTest, MoreEntriesThanTheListCanCountOverflowBeforeTheCopy) {
  form.images = Photos(32768);
  GenerationRun(form, services);
  EXPECT_EQ(form.messages.back().first, GenericMessage("6", "オーバーフローしました。"));
  EXPECT_FALSE(Logged("FileCopy"));
  EXPECT_EQ(State().OutputFileName, "site.xls");
}

TEST_F(GenerationRunTest, ProgressShowsThePhotographBeingPlacedWhenItFails) {
  app->FailCall("ActiveSheet.Pictures.Insert", AppError(1004, "not a picture"), 3);
  GenerationRun(form, services);
  EXPECT_EQ(form.progress, "3/7");
  EXPECT_EQ(State().ListCursor, 2);
  EXPECT_TRUE(Logged("ActiveSheet.Pictures.Insert(\"/photos/p3.jpg\").Select"));
  EXPECT_FALSE(Logged("ActiveSheet.Pictures.Insert(\"/photos/p4.jpg\")"));
  EXPECT_EQ(form.messages.back().first, GenericMessage("1004", "not a picture"));
}

TEST_F(GenerationRunTest, MissingSheetFailsOnTheGenericPath) {
  app->SetSheetNames({"Tabelle1"});
  GenerationRun(form, services);
  EXPECT_EQ(LinesFrom("Worksheets(")[0], "Worksheets(\"Sheet1\").Select");
  EXPECT_EQ(form.messages.back().first, GenericMessage("9", "インデックスが有効範囲にありません。"));
  EXPECT_TRUE(app->QuitCalled());
  EXPECT_FALSE(Logged("Range("));
}

// ---- state across runs ----

TEST_F(GenerationRunTest, ALaterFailedRunKeepsTheReviewEnabledAndNamesItsOwnFile) {
  GenerationRun(form, services);
  ASSERT_TRUE(form.reviewEnabled);
  ASSERT_EQ(form.messages.back().first, "終了");

  form.fileName = "next";
  copyHook = [](const std::string&, const std::string&) { throw AppError(76, "no folder"); };
  GenerationRun(form, services);
  EXPECT_TRUE(form.reviewEnabled);
  EXPECT_EQ(State().OutputFileName, "next.xls");
  EXPECT_EQ(form.progress, "7/7");  // the label keeps the last progress text
  EXPECT_EQ(form.messages.size(), 2u);
}

TEST_F(GenerationRunTest, ASecondRunStartsAndDrivesItsOwnApplication) {
  GenerationRun(form, services);
  const std::size_t firstCalls = app->OwnCallCount();
  auto second = std::make_shared<RecordingApplication>(log);
  services.startApplication = RecordingFactory(second);
  form.images = Photos(1);
  GenerationRun(form, services);
  EXPECT_EQ(form.messages.back().first, "終了");
  EXPECT_EQ(app->OwnCallCount(), firstCalls);
  EXPECT_TRUE(second->Saved());
  EXPECT_TRUE(second->QuitCalled());
  EXPECT_EQ(State().ListCursor, 1);
}

// ---- the real copy ----

TEST_F(GenerationRunTest, CopyFailuresOfTheRealCopyShowTheirMessages) {
  test_support::ScratchFolder dir("run-copy");
  const std::string root = dir.path().string();
  const std::string appFolder = root + "/app/";
  const std::string out = root + "/out/";
  fs::create_directory(appFolder);
  fs::create_directory(out);
  fs::create_directory(root + "/locked");
  test_support::WriteFile(appFolder + "list.dat", "template");
  test_support::WriteFile(out + "held.xls", "open elsewhere");
  test_support::WriteFile(out + ".~lock.held.xls#", "lock");
  test_support::WriteFile(out + "protected.xls", "write-protected");
  chmod(root.c_str(), 0777);  // the unprivileged runs get in too
  chmod(appFolder.c_str(), 0755);
  chmod((appFolder + "list.dat").c_str(), 0644);
  chmod(out.c_str(), 0777);
  chmod((out + "protected.xls").c_str(), 0444);
  chmod((root + "/locked").c_str(), 0555);
  services.copyFile = platform::CopyFileOver;

  const std::string m70 = "Excelファイルが開かれています。" + CR + "Excelファイルを閉じて下さい。" + CR + "本ソフトを終了します。";
  const std::string m76 = "ファイルが存在しません。" + CR + "list.datを同一フォルダに格納下さい。";
  struct Case {
    const char* what;
    std::string appFolder, path, fileName;
    bool asOrdinaryUser;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"missing template", root + "/", out, "a", false, m76},
      {"missing template folder", root + "/gone/", out, "a", false, m76},
      {"missing output folder", appFolder, root + "/nowhere/", "a", false,
       "出力フォルダが存在しません。" + CR + root + "/nowhere/"},
      // Only a file that another program holds gets the spreadsheet's message; the others say
      // what keeps the file from being written. (This run's working copy is the output itself,
      // so the copy's failure names the template, as a failed copy does.)
      {"output held open by a spreadsheet program", appFolder, out, "held.xls", false,
       m70 + CR + "ファイル「" + appFolder + "list.dat」は他のプログラムが開いているため書き込めません。"},
      {"write-protected output file", appFolder, out, "protected", true,
       "ファイル「" + appFolder + "list.dat」は読み取り専用のため書き込めません。"},
      {"output folder that refuses new files", appFolder, root + "/locked/", "a", true,
       "ファイル「" + appFolder + "list.dat」に書き込む権限がありません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = [&]() -> std::string {
      log->Clear();
      State() = ProgramState{};
      State().AppFolder = c.appFolder;
      FakeRunForm f(log);
      f.images = Photos(1);
      f.path = c.path;
      f.fileName = c.fileName;
      GenerationRun(f, services);
      if (f.messages.size() != 1 || f.messages[0].second != "Tavolen") return "<not one message titled Tavolen>";
      // No application was started for a copy that failed.
      if (Logged("Application") || Logged("Workbooks")) return "<an application was driven>";
      return f.messages[0].first;
    };
    EXPECT_EQ(c.asOrdinaryUser ? test_support::TextWithoutPrivileges(run) : run(), c.message);
  }
  // Nothing was replaced and nothing was left behind.
  EXPECT_EQ(test_support::ReadFile(out + "held.xls"), "open elsewhere");
  EXPECT_EQ(test_support::ReadFile(out + "protected.xls"), "write-protected");
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 3);
  EXPECT_TRUE(fs::is_empty(root + "/locked"));
}

// The template with the part `name` replaced by `bytes`.
std::string TemplateWithPart(const std::string& folder, const std::string& name, const std::string& bytes) {
  const std::string path = folder + "/with-part.xlsx";
  fs::copy_file(test_support::SourcePath("templates/list.xlsx"), path, fs::copy_options::overwrite_existing);
  int err = 0;
  zip_t* z = zip_open(path.c_str(), 0, &err);
  if (!z) return {};
  const zip_int64_t i = zip_name_locate(z, name.c_str(), 0);
  zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
  if (i < 0 || !src || zip_file_replace(z, static_cast<zip_uint64_t>(i), src, 0) != 0 || zip_close(z) != 0) {
    zip_discard(z);
    return {};
  }
  return test_support::ReadFile(path);
}

// The bytes of the part `name` of the shipped .xlsx template.
std::string TemplatePart(const std::string& name) {
  const std::string xlsx = test_support::SourcePath("templates/list.xlsx");
  int err = 0;
  zip_t* z = zip_open(xlsx.c_str(), ZIP_RDONLY, &err);
  std::string bytes;
  zip_stat_t st;
  if (z && zip_stat(z, name.c_str(), 0, &st) == 0) {
    bytes.resize(st.size);
    zip_file_t* f = zip_fopen(z, name.c_str(), 0);
    if (f && zip_fread(f, bytes.data(), st.size) != static_cast<zip_int64_t>(st.size)) bytes.clear();
    if (f) zip_fclose(f);
  }
  if (z) zip_discard(z);
  return bytes;
}

// The run opens a hidden working copy of the template beside the output; when
// that copy does not open, or damage shows only when one of its parts is read
// later (the sheet when it is first laid out), the message names the template
// the user can mend, never the working copy's name nor the output the run was
// making, and nothing is left in the output folder.
TEST_F(GenerationRunTest, AWorkingCopyThatDoesNotOpenOrIsDamagedIsReportedAsTheTemplate) {
  test_support::ScratchFolder dir("run-open");
  const std::string appFolder = dir.File("app") + "/";
  const std::string out = dir.File("out") + "/";
  fs::create_directory(appFolder);
  fs::create_directory(out);
  const std::string xls = test_support::ReadFile(test_support::SourcePath("templates/list.dat"));
  const std::string xlsx = test_support::ReadFile(test_support::SourcePath("templates/list.xlsx"));
  ASSERT_FALSE(xls.empty());
  ASSERT_FALSE(xlsx.empty());
  const std::string sheet = TemplatePart("xl/worksheets/sheet1.xml");
  ASSERT_FALSE(sheet.empty());
  std::string withDrawing = sheet;
  withDrawing.insert(withDrawing.rfind("</worksheet>"), "<drawing r:id=\"rId99\"/>");
  struct Case {
    const char* what;
    std::string bytes;
    std::string output;  // the name the run gives the output
    std::string cause = "";  // in the message
  };
  const std::vector<Case> cases = {
      {"no workbook at all", "just some text, not a workbook", "site.xls"},
      {"a compound file cut in half", xls.substr(0, xls.size() / 2), "site.xls"},
      {"an Office Open XML package cut in half", xlsx.substr(0, xlsx.size() / 2), "site.xlsx"},
      {"the sheet is no XML",
       TemplateWithPart(dir.path().string(), "xl/worksheets/sheet1.xml", sheet.substr(0, sheet.size() / 2)),
       "site.xlsx", "正しい XML ではありません"},
      {"the sheet's drawing names no part", TemplateWithPart(dir.path().string(), "xl/worksheets/sheet1.xml", withDrawing),
       "site.xlsx", "描画の部品を指していません"},
  };
  RunServices real;  // the real copy, output hold and workbook engine
  std::string workingCopy;
  const auto take = real.takeOutput;
  real.takeOutput = [&](const std::string& output) {
    std::unique_ptr<OutputHold> hold = take(output);
    workingCopy = hold->WorkingCopy();
    return hold;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string templatePath = appFolder + "list.dat";
    test_support::WriteFile(templatePath, c.bytes);
    State() = ProgramState{};
    State().AppFolder = appFolder;
    FakeRunForm f(log);
    f.images = Photos(1);
    f.path = out;
    GenerationRun(f, real);
    EXPECT_EQ(State().OutputFileName, c.output);
    ASSERT_EQ(f.messages.size(), 1u);
    const std::string& message = f.messages[0].first;
    EXPECT_EQ(message.rfind("ｴﾗｰNo:1004" + CR, 0), 0u) << message;
    EXPECT_NE(message.find(templatePath), std::string::npos) << message;
    EXPECT_NE(message.find(c.cause), std::string::npos) << message;
    ASSERT_FALSE(workingCopy.empty());
    EXPECT_EQ(message.find(fs::path(workingCopy).filename().string()), std::string::npos) << message;
    EXPECT_EQ(message.find(out), std::string::npos) << message;
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_EQ(test_support::ReadFile(templatePath), c.bytes);
  }
}

}  // namespace
}  // namespace tavolen::generation
