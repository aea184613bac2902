#pragma once
// What a generation run reads from and shows in the main window. The main
// window implements it with its controls; tests and the batch command with
// plain values.

#include <string>
#include <vector>

namespace tavolen::generation {

class RunForm {
 public:
  virtual ~RunForm() = default;
  // Texts of the output fields, read at the step that needs them.
  virtual std::string PathText() = 0;       // txtPath
  virtual std::string FileNameText() = 0;   // txtFileName
  virtual std::string TitleText() = 0;      // txtTitle
  virtual std::string SubTitleText() = 0;   // txtSubTitle
  virtual std::string CommentText() = 0;    // txtCom
  // The image list lstGazo: entry count and full paths, in list order.
  virtual int ImageCount() = 0;
  virtual std::string ImageAt(int index) = 0;
  // The caption of entry `index`, its lines as typed (generation/captions.h);
  // none: the settings' caption pattern applies.
  virtual std::vector<std::string> CaptionAt(int /*index*/) { return {}; }
  // lblKeika's caption, repainted at once.
  virtual void SetProgress(const std::string& caption) = 0;
  // lblKeika's caption while the run waits for the save ("保存中 37/120"),
  // called at least twice a second then; the whole window is repainted.
  virtual void ShowSaveProgress(const std::string& caption) { SetProgress(caption); }
  // cmdExcel.Enabled = True
  virtual void EnableReview() = 0;
  // The main window is set enabled (error path).
  virtual void EnableWindow() = 0;
  // A modal message box with an OK button and no icon. An empty title means
  // the box carries the application title. A line break in text is CR alone.
  virtual void ShowMessage(const std::string& text, const std::string& title) = 0;
  // The program-wide mouse pointer: 11 hourglass, 0 normal.
  virtual void SetMousePointer(int pointer) = 0;
};

// The application title that a message box without a title of its own carries.
inline constexpr const char* kApplicationTitle = "prjDranvel";
// The title of every other message box.
inline constexpr const char* kMessageTitle = "Tavolen";

}  // namespace tavolen::generation
