// Another program's drag of files, for the desktop smoke test: a small
// window that starts a drag of the given files when the mouse is pressed on
// it, as a file manager does.
//
//   drag_files [--title TEXT] [--offer copy,move,link] [--end-after-drop] FILE...
//
// --offer: the actions the drag offers (by default all three, as file
// managers offer them). After each drag it prints "dropped N" on standard
// output (N: the Qt::DropAction the target answered, 0 when refused) and
// waits for the next; with --end-after-drop it ends at once instead (exit
// status 0 when the drop was taken, 1 when not), without waiting for the
// target to read the files.

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <utility>

namespace {

class Source : public QWidget {
 public:
  Source(QList<QUrl> urls, Qt::DropActions offered, bool endAfterDrop)
      : urls_(std::move(urls)), offered_(offered), endAfterDrop_(endAfterDrop) {
    resize(160, 120);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls(urls_);
    drag->setMimeData(data);
    const Qt::DropAction action = drag->exec(offered_, Qt::CopyAction);
    std::printf("dropped %d\n", static_cast<int>(action));
    std::fflush(stdout);
    if (endAfterDrop_) QCoreApplication::exit(action == Qt::IgnoreAction ? 1 : 0);
  }

 private:
  QList<QUrl> urls_;
  Qt::DropActions offered_;
  bool endAfterDrop_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QString title = QStringLiteral("drag-files");
  Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  bool endAfterDrop = false;
  QList<QUrl> urls;
  const QStringList args = QCoreApplication::arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--title") && i + 1 < args.size()) {
      title = args[++i];
    } else if (args[i] == QLatin1String("--offer") && i + 1 < args.size()) {
      offered = {};
      for (const QString& name : args[++i].split(QLatin1Char(','))) {
        if (name == QLatin1String("copy")) offered |= Qt::CopyAction;
        if (name == QLatin1String("move")) offered |= Qt::MoveAction;
        if (name == QLatin1String("link")) offered |= Qt::LinkAction;
      }
    } else if (args[i] == QLatin1String("--end-after-drop")) {
      endAfterDrop = true;
    } else {
      urls << QUrl::fromLocalFile(args[i]);
    }
  }
  Source source(urls, offered, endAfterDrop);
  source.setWindowTitle(title);
  source.show();
  return app.exec();
}
