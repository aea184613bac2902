#pragma once
// Work that must not hold the window's thread: one task at a time on a
// thread of its own. What the task shows goes back to the window's thread
// (Post), and so does its end. The window keeps painting, moving and
// resizing meanwhile.

#include <QObject>
#include <functional>
#include <thread>

namespace tavolen::ui {

class BackgroundTask : public QObject {
  Q_OBJECT
 public:
  explicit BackgroundTask(QObject* parent = nullptr);
  // Waits for a task still working; what it posted then is dropped.
  ~BackgroundTask() override;

  // True from Start until `done` has run.
  bool busy() const { return busy_; }

  // Runs `work` on the task's thread, then `done` on this object's thread.
  // False, with nothing started, while another task is busy.
  bool Start(std::function<void()> work, std::function<void()> done);

  // From the task's thread: `step` runs on this object's thread, in the
  // order posted, without the task waiting for it.
  void Post(std::function<void()> step);

  // Waits until the task's work has returned (its `done` is still to come).
  void WaitForWork();

 private:
  void Finish();

  bool busy_ = false;
  std::thread thread_;
  std::function<void()> done_;
};

}  // namespace tavolen::ui
