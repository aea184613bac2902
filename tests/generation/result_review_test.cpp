// "Excelで確認": the workbook of the last run is opened in a new application,
// handed to the desktop's spreadsheet program, and the program ends; a file
// that cannot be shown gives one message and the program keeps running.

#include "generation/result_review.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "core/program_state.h"
#include "platform/desktop/desktop_open.h"
#include "spreadsheet/engine/workbook_engine.h"
#include "support/files.h"
#include "support/scratch_folder.h"

namespace tavolen::generation {
namespace {

namespace fs = std::filesystem;

// An application that records its calls, opens only files that exist and, on
// Visible = True, hands the open workbook to `show` as the engine does.
class ReviewApplication : public spreadsheet::ApplicationBackend {
 public:
  // The log is held by reference, so the application's entries and the fixture's own fall into one
  // list in the order they happened. That list has to outlive every application made on it.
  ReviewApplication(std::vector<std::string>& log, std::function<void(const std::string&)> show)
      : log_(log), show_(std::move(show)) {}

  // The call is logged before the file is checked, so a failed open still leaves its entry. open_
  // is set only once the check has passed.
  void WorkbooksOpen(const std::string& fullName) override {
    log_.push_back("Workbooks.Open(" + fullName + ")");
    // With the error code overload a path that cannot be examined counts as no regular file
    // instead of throwing a filesystem error, so a missing file and a folder of that name both end
    // in the AppError below.
    std::error_code ec;
    if (!fs::is_regular_file(fullName, ec)) {
      throw AppError(error_code::kApplicationDefined, "'" + fullName + "' が見つかりません。");
    }
    open_ = fullName;
  }
  void SetVisible(bool value) override {
    log_.push_back(std::string("Visible = ") + (value ? "True" : "False"));
    // With no workbook open nothing is handed over. Whatever show_ throws passes through to the
    // caller of SetVisible, after "Visible = True" has been logged.
    if (value && !open_.empty()) show_(open_);
  }
  // Saving and quitting have entries of their own, so a test that compares the whole log names
  // them when they turn up.
  void WorkbookSave() override { log_.push_back("ActiveWorkbook.Save"); }
  void Quit() override { log_.push_back("Application.Quit"); }
  void SetDisplayAlerts(bool) override { log_.push_back("DisplayAlerts"); }

  // Nothing else belongs in a review.
  void SetBuiltinDocumentProperty(int, const std::string&) override { Other(); }
  void WorksheetsSelect(const std::string&) override { Other(); }
  void RangeSelect(const std::string&) override { Other(); }
  void RowsSelect(const std::string&) override { Other(); }
  void SetColumnsColumnWidth(const std::string&, double) override { Other(); }
  void SetSelectionColumnWidth(double) override { Other(); }
  void SetSelectionRowHeight(double) override { Other(); }
  void SetSelectionFormulaR1C1(const std::string&) override { Other(); }
  void SetSelectionHorizontalAlignment(int) override { Other(); }
  void SetSelectionVerticalAlignment(int) override { Other(); }
  void SetSelectionWrapText(bool) override { Other(); }
  void SetSelectionOrientation(int) override { Other(); }
  void SetSelectionAddIndent(bool) override { Other(); }
  void SetSelectionShrinkToFit(bool) override { Other(); }
  void SetSelectionMergeCells(bool) override { Other(); }
  void SetSelectionBorderLineStyle(int, int) override { Other(); }
  void SetSelectionBorderWeight(int, int) override { Other(); }
  void SetSelectionBorderColorIndex(int, int) override { Other(); }
  void PicturesInsertSelect(const std::string&) override { Other(); }
  void SetShapeRangeLockAspectRatio(int) override { Other(); }
  void SetShapeRangeHeight(double) override { Other(); }
  void SetShapeRangeWidth(double) override { Other(); }
  void SetPageSetupOrder(int) override { Other(); }
  // The getters must return something, so they give empty values. The logged entry is what makes a
  // comparison of the log fail.
  spreadsheet::PageSetupValues GetPageSetup() override {
    Other();
    return {};
  }
  double GetColumnsWidth(const std::string&) override {
    Other();
    return 0;
  }
  std::vector<std::int32_t> GetHPageBreaks() override {
    Other();
    return {};
  }
  std::vector<std::int32_t> GetVPageBreaks() override {
    Other();
    return {};
  }
  void ResetAllPageBreaks() override { Other(); }
  void AddHPageBreak(const std::string&) override { Other(); }
  void AddVPageBreak(const std::string&) override { Other(); }

 private:
  // One word serves for all these calls: the log shows that something else was called, but not
  // which call it was.
  void Other() { log_.push_back("other"); }

  std::vector<std::string>& log_;
  std::function<void(const std::string&)> show_;
  std::string open_;
};

struct Message {
  std::string text;
  std::string title;
};

// Gives every test a fresh folder, empty records and a reset program state. ResultReview reads the
// file name from State() and gets everything else through its arguments, so a test sets
// State().OutputFileName, calls it, and then reads the records.
class ResultReviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has no separator at the end. The folder text and the file name are joined by plain
    // concatenation, so a test that means a file inside the folder adds the "/" itself.
    folder_ = (root_ / "out").string();
    fs::create_directories(folder_);
    State() = ProgramState{};
  }
  void TearDown() override {
    // State() outlives the fixture, and a held ExcelSession refers to this test's log_. Resetting
    // it here gives up that reference while log_ still exists.
    State() = ProgramState{};
  }

  // Services whose application and hand-off record into this test.
  ReviewServices Services() {
    // The functions capture this fixture, so the services must not be used after the test has
    // ended.
    ReviewServices s;
    s.startApplication = [this] {
      log_.push_back("Excel.Application");
      auto app = std::make_shared<ReviewApplication>(log_, [this](const std::string& fullName) {
        log_.push_back("show " + fullName);
        // Thrown after the "show" entry and before shown_ grows: a refused hand-off is seen in the
        // log but does not count as shown. A copy is thrown, so showFailure_ stays set for a
        // further review.
        if (showFailure_) throw *showFailure_;
        shown_.push_back(fullName);
      });
      // Kept so that a test can compare State().ExcelSession with the very instance that was
      // started, and count the starts.
      started_.push_back(app);
      return app;
    };
    // Only leaves an entry, so the test process goes on and the entry's place in the log can be
    // checked.
    s.endProgram = [this] { log_.push_back("end"); };
    s.showMessage = [this](const std::string& text, const std::string& title) {
      messages_.push_back({text, title});
    };
    return s;
  }

  // The temporary stream closes at the end of the statement, so the text is on disk before a
  // review looks for the file. The content is no real workbook, which is enough for
  // ReviewApplication since it never reads it.
  static void Touch(const std::string& path) { std::ofstream(path) << "workbook"; }

  void ExpectOneFailureMessage(const std::string& fullName) {
    // A failed ASSERT leaves only this helper, not the test that called it. It guards the accesses
    // to messages_[0] below.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].title, "Tavolen");
    EXPECT_NE(messages_[0].text.find(fullName), std::string::npos) << messages_[0].text;
    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "end"), 0) << "the program keeps running";
    // Expected to be 1 after a failure too, even when no application could be started.
    EXPECT_EQ(State().ExcelStarted, 1);
  }

  // Must stay declared before root_, which is initialised from it; members are initialised in the
  // order of their declaration.
  const test_support::ScratchFolder scratch_{"review"};
  const fs::path root_ = scratch_.path();
  std::string folder_;
  std::vector<std::string> log_;
  std::vector<std::string> shown_;
  std::vector<Message> messages_;
  std::vector<std::shared_ptr<ReviewApplication>> started_;
  // While empty, showing a workbook succeeds; once set, the hand-off throws this error.
  std::optional<AppError> showFailure_;
};

// The second case shows the plain joining: folder ".../out" and name "abc.xls" give
// ".../outabc.xls", a file beside the folder and not in it.
TEST_F(ResultReviewTest, OpensShowsAndEndsWithTheNameJoinedAsTheRunJoinedIt) {
  struct Case {
    const char* what;
    std::string pathText;
    std::string outputFileName;
    // Spelled apart from pathText because the opened name keeps its two separators while the file
    // system takes "//" as "/": both spellings reach the same file.
    std::string fileOnDisk;  // what the run wrote
  };
  const Case cases[] = {
      {"separator at the end", folder_ + "/", "写真台帳.xls", folder_ + "/写真台帳.xls"},
      {"no separator: the name runs on", folder_, "abc.xls", folder_ + "abc.xls"},
      {"two separators at the root form", folder_ + "//", "a b.XLS", folder_ + "/a b.XLS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one fixture, so entries left from the case before would spoil the exact
    // comparisons below.
    log_.clear();
    shown_.clear();
    messages_.clear();
    State() = ProgramState{};
    State().OutputFileName = c.outputFileName;
    Touch(c.fileOnDisk);

    ResultReview(c.pathText, Services());

    const std::string fullName = c.pathText + c.outputFileName;
    // The full sequence is compared, so the order counts as well: open, make visible, hand over,
    // and end the program last.
    const std::vector<std::string> expected = {
        "Excel.Application", "Workbooks.Open(" + fullName + ")", "Visible = True", "show " + fullName, "end",
    };
    EXPECT_EQ(log_, expected);  // nothing saved, nothing quit
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(State().ExcelStarted, 1);
    // started_ is not cleared between the cases; its last element is the instance of this case.
    EXPECT_EQ(State().ExcelSession, started_.back());
  }
}

TEST_F(ResultReviewTest, AChangedFolderLooksThereAndFails) {
  // The file does exist in the first folder, so the failure shows that the review looks only in
  // the folder it is given.
  Touch(folder_ + "/a.xls");
  State().OutputFileName = "a.xls";
  const std::string other = (root_ / "elsewhere").string() + "/";
  fs::create_directories(other);

  ResultReview(other, Services());

  ExpectOneFailureMessage(other + "a.xls");
  // The log stops at the failed open: no Visible, no Quit and no end follow.
  EXPECT_EQ(log_, (std::vector<std::string>{"Excel.Application", "Workbooks.Open(" + other + "a.xls)"}));
  // Shown nowhere, not told to quit, held until the main window lets it go.
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(State().ExcelSession, started_[0]);
}

// The name in State() alone decides what is opened; first.xls lies in the same folder and is not
// taken in its place.
TEST_F(ResultReviewTest, AfterALaterFailedRunTheLaterNameIsOpened) {
  // The first run made first.xls; a later run got past its checks with
  // second.xls and failed before (no file) or after (the unchanged copy) the copy.
  Touch(folder_ + "/first.xls");
  State().OutputFileName = "second.xls";
  ResultReview(folder_ + "/", Services());
  ExpectOneFailureMessage(folder_ + "/second.xls");

  messages_.clear();
  log_.clear();
  Touch(folder_ + "/second.xls");
  ResultReview(folder_ + "/", Services());
  EXPECT_TRUE(messages_.empty());
  // shown_ was not cleared, but the first review had to leave it empty, so the single entry comes
  // from the second review.
  EXPECT_EQ(shown_, std::vector<std::string>{folder_ + "/second.xls"});
  EXPECT_EQ(log_.back(), "end");
}

TEST_F(ResultReviewTest, EachReviewStartsANewInstanceReplacingTheHeldOne) {
  // Put into State() as if left by an earlier review. Its show function does nothing, since this
  // instance is never asked to open a file.
  auto earlier = std::make_shared<ReviewApplication>(log_, [](const std::string&) {});
  State().ExcelSession = earlier;
  State().OutputFileName = "missing.xls";
  ResultReview(folder_ + "/", Services());
  ResultReview(folder_ + "/", Services());
  ASSERT_EQ(started_.size(), 2u);
  EXPECT_EQ(State().ExcelSession, started_[1]);
  // The local variable is the only owner left, so State() dropped the instance when the first
  // review stored its own.
  EXPECT_EQ(earlier.use_count(), 1) << "the earlier reference is given up";
  EXPECT_EQ(messages_.size(), 2u);
}

TEST_F(ResultReviewTest, NoProgramToShowItGivesOneMessageNamingTheFile) {
  Touch(folder_ + "/a.xls");
  State().OutputFileName = "a.xls";
  // The file exists and opens; only the hand-off fails. The message below must then carry this
  // error's description and its number, 429.
  showFailure_ = AppError(platform::kNoProgramForFile, "次のファイルを表示できるプログラムがありません: " + folder_ + "/a.xls");

  ResultReview(folder_ + "/", Services());

  ExpectOneFailureMessage(folder_ + "/a.xls");
  // The exact text is compared, including the half-width letters of the number line and the bare
  // "\r" between the lines.
  EXPECT_EQ(messages_[0].text,
            "ファイルを表示できませんでした。\r"
            "ファイル:" + folder_ + "/a.xls\r"
            "ｴﾗｰNo:429\r"
            "内容:次のファイルを表示できるプログラムがありません: " + folder_ + "/a.xls");
}

TEST_F(ResultReviewTest, AnApplicationThatCannotStartGivesOneMessage) {
  Touch(folder_ + "/a.xls");
  State().OutputFileName = "a.xls";
  struct Case {
    const char* what;
    std::function<std::shared_ptr<spreadsheet::ApplicationBackend>()> start;
    std::string number;
  };
  // An AppError keeps its own number, 1004 here, and exhausted memory becomes 7. A start function
  // that returns no instance and one that is not set both give 429.
  const Case cases[] = {
      {"refused", [] () -> std::shared_ptr<spreadsheet::ApplicationBackend> {
         throw AppError(error_code::kApplicationDefined, "起動できません");
       }, "ｴﾗｰNo:1004\r"},
      {"out of memory", [] () -> std::shared_ptr<spreadsheet::ApplicationBackend> { throw std::bad_alloc(); },
       "ｴﾗｰNo:7\r"},
      {"no instance", [] { return std::shared_ptr<spreadsheet::ApplicationBackend>(); }, "ｴﾗｰNo:429\r"},
      {"no factory", nullptr, "ｴﾗｰNo:429\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages_.clear();
    log_.clear();
    // Set back to 0 so that the 1 expected by the helper must come from this review, although
    // nothing was started.
    State().ExcelStarted = 0;
    ReviewServices s = Services();
    s.startApplication = c.start;
    ResultReview(folder_ + "/", s);
    ExpectOneFailureMessage(folder_ + "/a.xls");
    EXPECT_NE(messages_[0].text.find(c.number), std::string::npos) << messages_[0].text;
    // These start functions log nothing, so an empty log means that no workbook was opened or
    // shown and the program was not ended.
    EXPECT_TRUE(log_.empty());
  }
}

// ---- with the workbook engine ------------------------------------------------

class ResultReviewEngineTest : public ResultReviewTest {
 protected:
  // The engine, handing the shown workbook to a recorder instead of the desktop.
  ReviewServices EngineServices() {
    // Only the start function is replaced; the end of the program and the messages are still
    // recorded. Engine instances are not added to started_.
    ReviewServices s = Services();
    s.startApplication = [this] {
      log_.push_back("Excel.Application");
      spreadsheet::EngineOptions options;
      options.showWorkbook = [this](const std::string& fullName) {
        log_.push_back("show " + fullName);
        shown_.push_back(fullName);
      };
      return spreadsheet::StartWorkbookEngine(options);
    };
    return s;
  }
  // A copy of the shipped template, as a run leaves it before its layout.
  void CopyTemplate(const std::string& to) {
    // Overwriting lets the copy succeed when the target exists already. TAVOLEN_SOURCE_DIR has to
    // come from the build.
    fs::copy_file(std::string(TAVOLEN_SOURCE_DIR) + "/templates/list.dat", to, fs::copy_options::overwrite_existing);
  }
};

TEST_F(ResultReviewEngineTest, TheEngineOpensTheWorkbookAndHandsItOverUnchanged) {
  const std::string file = folder_ + "/写真台帳.xls";
  CopyTemplate(file);
  // The bytes before the review are kept, so even a save that changes nothing but a header field
  // would be noticed.
  const std::string before = test_support::ReadFile(file);
  State().OutputFileName = "写真台帳.xls";

  ResultReview(folder_ + "/", EngineServices());

  EXPECT_TRUE(messages_.empty()) << (messages_.empty() ? "" : messages_[0].text);
  EXPECT_EQ(shown_, std::vector<std::string>{file});
  EXPECT_EQ(log_.back(), "end");
  EXPECT_EQ(test_support::ReadFile(file), before) << "the review saves nothing";
}

TEST_F(ResultReviewEngineTest, FilesTheEngineCannotOpenGiveOneMessage) {
  struct Case {
    const char* what;
    std::string name;
    std::string content;  // empty: no file
  };
  const Case cases[] = {
      {"moved or deleted", "gone.xls", ""},
      {"not a workbook any more", "text.xls", "this is no workbook\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages_.clear();
    shown_.clear();
    log_.clear();
    // An empty content writes no file, which makes the first case a missing one; the second exists
    // but is plain text.
    if (!c.content.empty()) std::ofstream(folder_ + "/" + c.name) << c.content;
    State().OutputFileName = c.name;
    ResultReview(folder_ + "/", EngineServices());
    ExpectOneFailureMessage(folder_ + "/" + c.name);
  }
}

TEST_F(ResultReviewEngineTest, NoDesktopToShowItOnGivesOneMessage) {
  // The engine's own hand-off to the desktop, on a system without a display.
  struct Saved {
    std::string name;
    // No value means that the variable was not set, which differs from one set to an empty text.
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    // The value is copied into a string at once, because the pointer from getenv need not stay
    // valid after the unsetenv below.
    saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    ::unsetenv(name);
  }
  const std::string file = folder_ + "/a.xls";
  CopyTemplate(file);
  State().OutputFileName = "a.xls";
  ReviewServices s = Services();
  s.startApplication = [] {
    spreadsheet::EngineOptions options;
    // The real hand-off is used here. Its error has to travel through the engine and arrive as the
    // single message with number 429.
    options.showWorkbook = [](const std::string& fullName) { platform::OpenInDesktopSpreadsheet(fullName); };
    return spreadsheet::StartWorkbookEngine(std::move(options));
  };

  ResultReview(folder_ + "/", s);

  // The environment belongs to the whole process, so it is restored before the checks. Variables
  // that were not set before stay unset.
  for (const Saved& v : saved) {
    if (v.value) ::setenv(v.name.c_str(), v.value->c_str(), 1);
  }
  ExpectOneFailureMessage(file);
  EXPECT_NE(messages_[0].text.find("ｴﾗｰNo:429\r"), std::string::npos) << messages_[0].text;
}

}  // namespace
}  // namespace tavolen::generation
