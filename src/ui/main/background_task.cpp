#include "ui/main/background_task.h"

#include <utility>

namespace tavolen::ui {

BackgroundTask::BackgroundTask(QObject* parent) : QObject(parent) {}

BackgroundTask::~BackgroundTask() { WaitForWork(); }

bool BackgroundTask::Start(std::function<void()> work, std::function<void()> done) {
  if (busy_) return false;
  WaitForWork();
  busy_ = true;
  done_ = std::move(done);
  thread_ = std::thread([this, work = std::move(work)] {
    try {
      work();
    } catch (...) {
      // The work reports its own failures; nothing may end the program here.
    }
    // Posted while this object lives: its destructor waits for the thread.
    QMetaObject::invokeMethod(this, &BackgroundTask::Finish, Qt::QueuedConnection);
  });
  return true;
}

void BackgroundTask::Post(std::function<void()> step) {
  QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

void BackgroundTask::WaitForWork() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void BackgroundTask::Finish() {
  WaitForWork();
  busy_ = false;
  std::function<void()> done = std::move(done_);
  done_ = nullptr;
  if (done) done();
}

}  // namespace tavolen::ui
