#include "ui/main/relayed_run_form.h"

namespace tavolen::ui {

RelayedRunForm::RelayedRunForm(generation::RunForm& window, BackgroundTask& task)
    : window_(window),
      task_(task),
      path_(window.PathText()),
      fileName_(window.FileNameText()),
      title_(window.TitleText()),
      subTitle_(window.SubTitleText()),
      comment_(window.CommentText()) {
  const int count = window.ImageCount();
  images_.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
  for (int i = 0; i < count; ++i) images_.push_back(window.ImageAt(i));
}

std::string RelayedRunForm::ImageAt(int index) {
  return index >= 0 && static_cast<std::size_t>(index) < images_.size() ? images_[static_cast<std::size_t>(index)]
                                                                          : std::string();
}

void RelayedRunForm::SetProgress(const std::string& caption) {
  task_.Post([&window = window_, caption] { window.SetProgress(caption); });
}

void RelayedRunForm::ShowSaveProgress(const std::string& caption) {
  task_.Post([&window = window_, caption] { window.ShowSaveProgress(caption); });
}

void RelayedRunForm::EnableReview() {
  task_.Post([&window = window_] { window.EnableReview(); });
}

void RelayedRunForm::EnableWindow() {
  task_.Post([&window = window_] { window.EnableWindow(); });
}

void RelayedRunForm::ShowMessage(const std::string& text, const std::string& title) {
  task_.Post([&window = window_, text, title] { window.ShowMessage(text, title); });
}

void RelayedRunForm::SetMousePointer(int pointer) {
  task_.Post([&window = window_, pointer] { window.SetMousePointer(pointer); });
}

}  // namespace tavolen::ui
