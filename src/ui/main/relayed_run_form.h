#pragma once
// The window as a run on another thread sees it: the output fields and the
// image list as they were when the run started, and every display step
// (progress, messages, the pointer, the review button) handed to the
// window's own thread, in order, without the run waiting for it.

#include <string>
#include <vector>

#include "generation/run_form.h"
#include "ui/main/background_task.h"

namespace tavolen::ui {

class RelayedRunForm final : public generation::RunForm {
 public:
  // Reads the fields and the list of `window` now, on the window's thread.
  RelayedRunForm(generation::RunForm& window, BackgroundTask& task);

  std::string PathText() override { return path_; }
  std::string FileNameText() override { return fileName_; }
  std::string TitleText() override { return title_; }
  std::string SubTitleText() override { return subTitle_; }
  std::string CommentText() override { return comment_; }
  int ImageCount() override { return static_cast<int>(images_.size()); }
  std::string ImageAt(int index) override;
  void SetProgress(const std::string& caption) override;
  void ShowSaveProgress(const std::string& caption) override;
  void EnableReview() override;
  void EnableWindow() override;
  void ShowMessage(const std::string& text, const std::string& title) override;
  void SetMousePointer(int pointer) override;

 private:
  generation::RunForm& window_;
  BackgroundTask& task_;
  std::string path_, fileName_, title_, subTitle_, comment_;
  std::vector<std::string> images_;
};

}  // namespace tavolen::ui
