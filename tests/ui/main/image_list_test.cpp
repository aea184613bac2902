// The image list beyond its list actions: whole names, moving and sorting
// its entries, drops from the desktop, and the count under it.

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QtTest>
#include <memory>

#include "core/program_state.h"
#include "main_test_support.h"
#include "settings/settings.h"
#include "ui/main/file_list.h"
#include "ui/main/frm_dranvel.h"
#include "ui/main/image_count.h"
#include "ui/main/image_list.h"
#include "ui/main/image_order.h"
#include "ui/main/list_actions.h"
#include "ui/main/whole_names.h"

using namespace tavolen;
using tavolen::testing::Find;
using tavolen::testing::Selected;
using tavolen::testing::Texts;
using tavolen::ui::FrmDranvel;
using tavolen::ui::ImageList;
using tavolen::ui::Order;

namespace {

std::vector<bool> Marks(const char* pattern) {  // "x" selected, "." not
  std::vector<bool> marks;
  for (const char* p = pattern; *p != '\0'; ++p) marks.push_back(*p == 'x');
  return marks;
}

// How the list answered a drag from outside: accepted or not, with which action.
struct Answer {
  bool accepted = false;
  Qt::DropAction action = Qt::IgnoreAction;
  bool operator==(const Answer&) const = default;
};

struct Answers {
  Answer enter, move, drop;
};

// Drags `data` from outside the program onto the list, the source offering
// `offered`, and drops it. The drop carries `atDrop` where given (the data as
// the source gives it at that moment), else the same data.
Answers DropOn(QListWidget* list, QMimeData* data, Qt::DropActions offered = Qt::CopyAction,
               QMimeData* atDrop = nullptr) {
  const std::unique_ptr<QMimeData> owned(data);
  const std::unique_ptr<QMimeData> ownedAtDrop(atDrop);
  const QPoint at = list->viewport()->rect().center();
  Answers answers;
  QDragEnterEvent enter(at, offered, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(list->viewport(), &enter);
  answers.enter = {enter.isAccepted(), enter.dropAction()};
  QDragMoveEvent move(at, offered, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(list->viewport(), &move);
  answers.move = {move.isAccepted(), move.dropAction()};
  QDropEvent drop(QPointF(at), offered, atDrop != nullptr ? atDrop : data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(list->viewport(), &drop);
  answers.drop = {drop.isAccepted(), drop.dropAction()};
  return answers;
}

QMimeData* Urls(const QStringList& paths, const QList<QUrl>& more = {}) {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
  data->setUrls(urls + more);
  return data;
}

// Opens the list's context menu and picks the entry with this caption.
void ChooseFromMenu(QListWidget* list, const QString& caption) {
  QTimer::singleShot(0, [caption] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu != nullptr);
    for (QAction* action : menu->actions()) {
      if (action->text() == caption) {
        QVERIFY(action->isEnabled());
        action->trigger();
        menu->close();
        return;
      }
    }
    menu->close();
    QFAIL("no such menu entry");
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, list->viewport()->rect().center(),
                          list->viewport()->mapToGlobal(list->viewport()->rect().center()));
  QCoreApplication::sendEvent(list->viewport(), &event);
}

}  // namespace

class ImageListTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();

  void ordersAfterMoving_data();
  void ordersAfterMoving();
  void ordersAfterDropping_data();
  void ordersAfterDropping();
  void ordersByNameAndDate();
  void elidedPaths_data();
  void elidedPaths();

  void buttonsAndKeysMoveTheSelectedEntries();
  void aDragWithinTheListMovesTheSelection();
  void sortFromTheContextMenu();
  void listActionsKeepTheirBehaviourAfterMoving();
  void dropsAppendPhotosAndIgnoreTheRest();
  void dropOnAFullList();
  void dropsFromOutsideWhateverTheSourceOffers_data();
  void dropsFromOutsideWhateverTheSourceOffers();
  void aDropTakesWhatTheDragBroughtIn();
  void countUnderTheList();
  void wholeNamesScrollAndShowTheirPathAsTooltip();

 private:
  std::unique_ptr<FrmDranvel> MakeWindow() {
    auto w = std::make_unique<FrmDranvel>(testing::TestServices(app_->path(), photos_->path()));
    w->show();
    return w;
  }
  QString P(const QString& name) const { return QDir::toNativeSeparators(photos_->filePath(name)); }

  std::unique_ptr<QTemporaryDir> app_;
  std::unique_ptr<QTemporaryDir> photos_;
  std::unique_ptr<testing::MessageRecorder> messages_;
};

void ImageListTest::init() {
  State() = ProgramState{};
  app_ = std::make_unique<QTemporaryDir>();
  photos_ = std::make_unique<QTemporaryDir>();
  testing::WriteCompleteSettingsFile(app_->path());
  testing::CopyPhotos(photos_->path(), {"rose.jpg", "IMG_0001.JPG", "現場写真.jpg"});
  messages_ = std::make_unique<testing::MessageRecorder>();
}

void ImageListTest::cleanup() {
  messages_.reset();
  State() = ProgramState{};
}

// ---- the orders -----------------------------------------------------------------

void ImageListTest::ordersAfterMoving_data() {
  QTest::addColumn<QString>("selected");
  QTest::addColumn<int>("step");
  QTest::addColumn<QList<int>>("order");
  QTest::newRow("one up") << "..x." << -1 << QList<int>{0, 2, 1, 3};
  QTest::newRow("one down") << ".x.." << 1 << QList<int>{0, 2, 1, 3};
  QTest::newRow("a run up as one") << ".xx." << -1 << QList<int>{1, 2, 0, 3};
  QTest::newRow("apart, each up") << ".x.x" << -1 << QList<int>{1, 0, 3, 2};
  QTest::newRow("at the top stays") << "x.x." << -1 << QList<int>{0, 2, 1, 3};
  QTest::newRow("at the bottom stays") << ".x.x" << 1 << QList<int>{0, 2, 1, 3};
  QTest::newRow("run at the top stays") << "xx.." << -1 << QList<int>{0, 1, 2, 3};
  QTest::newRow("nothing selected") << "...." << 1 << QList<int>{0, 1, 2, 3};
  QTest::newRow("all selected") << "xxxx" << 1 << QList<int>{0, 1, 2, 3};
  QTest::newRow("empty list") << "" << -1 << QList<int>{};
}

void ImageListTest::ordersAfterMoving() {
  QFETCH(QString, selected);
  QFETCH(int, step);
  QFETCH(QList<int>, order);
  const Order got = ui::OrderAfterMove(Marks(qPrintable(selected)), step);
  QCOMPARE(QList<int>(got.begin(), got.end()), order);
}

void ImageListTest::ordersAfterDropping_data() {
  QTest::addColumn<QString>("selected");
  QTest::addColumn<int>("row");
  QTest::addColumn<QList<int>>("order");
  QTest::newRow("to the top") << "..x.x" << 0 << QList<int>{2, 4, 0, 1, 3};
  QTest::newRow("to the end") << "x.x.." << 5 << QList<int>{1, 3, 4, 0, 2};
  QTest::newRow("into the middle") << "x...x" << 2 << QList<int>{1, 0, 4, 2, 3};
  QTest::newRow("onto itself") << "..x.." << 2 << QList<int>{0, 1, 2, 3, 4};
  QTest::newRow("beyond the end") << "x...." << 99 << QList<int>{1, 2, 3, 4, 0};
}

void ImageListTest::ordersAfterDropping() {
  QFETCH(QString, selected);
  QFETCH(int, row);
  QFETCH(QList<int>, order);
  const Order got = ui::OrderAfterDrop(Marks(qPrintable(selected)), row);
  QCOMPARE(QList<int>(got.begin(), got.end()), order);
}

void ImageListTest::ordersByNameAndDate() {
  // By the file name alone, letter case ignored, equal names in list order.
  const QStringList paths{"/z/b.jpg", "/a/C.jpg", "/b/a.jpg", "/y/B.jpg", "/c/b.jpg"};
  Order byName = ui::OrderByFileName(paths);
  QCOMPARE(QList<int>(byName.begin(), byName.end()), (QList<int>{2, 3, 0, 4, 1}));

  using D = ui::DateTaken;
  const std::vector<std::optional<D>> dates{D{2024, 5, 12, 9, 0, 0}, std::nullopt, D{2023, 1, 1, 0, 0, 0},
                                            D{2024, 5, 12, 8, 59, 59}, D{2024, 5, 12, 9, 0, 0}, std::nullopt};
  Order byDate = ui::OrderByDateTaken(dates);
  QCOMPARE(QList<int>(byDate.begin(), byDate.end()), (QList<int>{2, 3, 0, 4, 1, 5}));

  // A photograph without EXIF has its file's date.
  testing::SetModified(P("rose.jpg"), 2021, 3, 4, 5, 6, 7);
  QCOMPARE(ui::DateTakenOf(P("rose.jpg")), std::optional<D>(D{2021, 3, 4, 5, 6, 7}));
  QCOMPARE(ui::DateTakenOf(P("gone.jpg")), std::optional<D>());
}

void ImageListTest::elidedPaths_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<int>("width");
  QTest::addColumn<QString>("shown");
  const QFontMetrics m(QApplication::font());
  const QString name = "IMG_0001.jpg";
  const QString path = "/home/site/令和6年度/○○ビル新築工事/2024-05-12 基礎配筋検査/" + name;
  QTest::newRow("fits whole") << path << m.horizontalAdvance(path) << path;
  QTest::newRow("no room even for the name") << path << 5 << QString("…/") + name;
  QTest::newRow("a name alone") << name << 5 << name;
}

void ImageListTest::elidedPaths() {
  QFETCH(QString, path);
  QFETCH(int, width);
  QFETCH(QString, shown);
  QCOMPARE(ui::ElidedPath(path, QFontMetrics(QApplication::font()), width), shown);
}

// ---- in the window ---------------------------------------------------------------

void ImageListTest::buttonsAndKeysMoveTheSelectedEntries() {
  auto w = MakeWindow();
  auto* list = Find<ImageList>(*w, "lstGazo");
  list->addItems({"a", "b", "c", "d"});
  list->item(2)->setSelected(true);
  list->setCurrentRow(2, QItemSelectionModel::NoUpdate);
  Find<QPushButton>(*w, "cmdUp")->click();
  QCOMPARE(Texts(list), (QStringList{"a", "c", "b", "d"}));
  QCOMPARE(Selected(list), QStringList{"c"});
  QCOMPARE(list->currentRow(), 1);  // the current entry moves with it
  Find<QPushButton>(*w, "cmdUp")->click();
  Find<QPushButton>(*w, "cmdUp")->click();  // already at the top
  QCOMPARE(Texts(list), (QStringList{"c", "a", "b", "d"}));
  list->item(2)->setSelected(true);  // "b" too
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
  QCOMPARE(Texts(list), (QStringList{"a", "c", "d", "b"}));
  QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
  QCOMPARE(Texts(list), (QStringList{"c", "a", "b", "d"}));
  QCOMPARE(Selected(list), (QStringList{"c", "b"}));
  // The buttons never take the focus from the list.
  QCOMPARE(Find<QPushButton>(*w, "cmdDown")->focusPolicy(), Qt::NoFocus);
  // Up and Down alone still move the current entry only.
  QTest::keyClick(list, Qt::Key_Down);
  QCOMPARE(Texts(list), (QStringList{"c", "a", "b", "d"}));
}

void ImageListTest::aDragWithinTheListMovesTheSelection() {
  auto w = MakeWindow();
  auto* list = Find<ImageList>(*w, "lstGazo");
  list->addItems({"a", "b", "c", "d"});
  list->item(0)->setSelected(true);
  list->item(2)->setSelected(true);
  // What the list reports when the user drops its own selection before "d".
  emit list->selectionDropped(3);
  QCOMPARE(Texts(list), (QStringList{"b", "a", "c", "d"}));
  QCOMPARE(Selected(list), (QStringList{"a", "c"}));
  QVERIFY(list->dragEnabled());
  QCOMPARE(list->dragDropMode(), QAbstractItemView::DragDrop);
}

void ImageListTest::sortFromTheContextMenu() {
  auto w = MakeWindow();
  auto* list = Find<ImageList>(*w, "lstGazo");
  testing::SetModified(P("rose.jpg"), 2020, 1, 1, 0, 0, 0);
  testing::SetModified(P("IMG_0001.JPG"), 2022, 1, 1, 0, 0, 0);
  testing::SetModified(P("現場写真.jpg"), 2021, 1, 1, 0, 0, 0);
  list->addItems({P("現場写真.jpg"), P("rose.jpg"), P("IMG_0001.JPG")});
  list->item(1)->setSelected(true);
  ChooseFromMenu(list, ImageList::SortByNameCaption());
  QCOMPARE(Texts(list), (QStringList{P("IMG_0001.JPG"), P("rose.jpg"), P("現場写真.jpg")}));
  QCOMPARE(Selected(list), QStringList{P("rose.jpg")});
  // IMG_0001.JPG was taken in 2002 (its EXIF DateTimeOriginal), whatever its
  // file's date; the other two have no EXIF and go by their files' dates.
  ChooseFromMenu(list, ImageList::SortByDateCaption());
  QCOMPARE(Texts(list), (QStringList{P("IMG_0001.JPG"), P("rose.jpg"), P("現場写真.jpg")}));
  QCOMPARE(ui::DateTakenOf(P("IMG_0001.JPG")), std::optional<ui::DateTaken>(ui::DateTaken{2002, 9, 13, 18, 59, 18}));
  QVERIFY(messages_->messages().empty());
}

void ImageListTest::listActionsKeepTheirBehaviourAfterMoving() {
  auto w = MakeWindow();
  auto* list = Find<ImageList>(*w, "lstGazo");
  list->addItems({"a", "b", "c", "d"});
  list->item(3)->setSelected(true);
  list->item(1)->setSelected(true);
  Find<QPushButton>(*w, "cmdUp")->click();
  QCOMPARE(Texts(list), (QStringList{"b", "a", "d", "c"}));
  // "←" removes what is selected after the move; the rest keep their order.
  Find<QPushButton>(*w, "cmdDel")->click();
  QCOMPARE(Texts(list), (QStringList{"a", "c"}));
  // A run takes the entries in their new order.
  QCOMPARE(w->ImageAt(0), std::string("a"));
  QCOMPARE(w->ImageCount(), 2);
}

void ImageListTest::dropsAppendPhotosAndIgnoreTheRest() {
  auto w = MakeWindow();
  auto* list = Find<ImageList>(*w, "lstGazo");
  list->addItem("/before.jpg");
  // A folder with photographs, a subfolder of its own and other files.
  QDir(photos_->path()).mkdir("day");
  const QString day = photos_->filePath("day");
  testing::CopyPhotos(day, {"rose.jpg", "IMG_0001.JPG"});
  QFile::copy(testing::Photo("rose.jpg"), day + "/a.JPG");
  testing::WriteFile(day + "/notes.txt", 3);
  QDir(day).mkdir("inner");
  testing::CopyPhotos(day + "/inner", {"rose.jpg"});
  testing::WriteFile(photos_->filePath("readme.txt"), 3);

  DropOn(list, Urls({P("rose.jpg"), photos_->filePath("readme.txt"), day, P("IMG_0001.JPG"), P("gone.jpg")},
                    {QUrl("https://example.com/x.jpg")}));
  const QString d = QDir::toNativeSeparators(day);
  QCOMPARE(Texts(list), (QStringList{"/before.jpg", P("rose.jpg"), d + "/a.JPG", d + "/IMG_0001.JPG",
                                     d + "/rose.jpg", P("IMG_0001.JPG")}));

  // The files that are not photographs are named in one message.
  QCOMPARE(messages_->messages().size(), std::size_t(1));
  QCOMPARE(messages_->messages().front().first,
           std::string("写真ではないため追加しませんでした。\rreadme.txt\rgone.jpg"));

  // Neither text nor addresses from elsewhere are taken, and nothing is said.
  auto* text = new QMimeData;
  text->setText(P("rose.jpg"));
  DropOn(list, text);
  DropOn(list, Urls({}, {QUrl("https://example.com/x.jpg")}));
  QCOMPARE(list->count(), 6);
  QCOMPARE(messages_->messages().size(), std::size_t(1));
}

void ImageListTest::dropOnAFullList() {
  auto w = MakeWindow();
  auto* list = Find<ImageList>(*w, "lstGazo");
  QStringList many;
  for (int i = 0; i < ui::kMaxListEntries - 1; ++i) many << "/p/x.jpg";
  list->addItems(many);
  DropOn(list, Urls({P("rose.jpg"), P("IMG_0001.JPG")}));
  QCOMPARE(list->count(), ui::kMaxListEntries);
  QCOMPARE(list->item(ui::kMaxListEntries - 1)->text(), P("rose.jpg"));
}

void ImageListTest::dropsFromOutsideWhateverTheSourceOffers_data() {
  QTest::addColumn<Qt::DropActions>("offered");
  QTest::addColumn<bool>("taken");
  QTest::addColumn<Qt::DropAction>("action");
  // File managers offer all three; other programs one or two.
  QTest::newRow("copy, move and link") << (Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) << true
                                       << Qt::CopyAction;
  QTest::newRow("copy") << Qt::DropActions(Qt::CopyAction) << true << Qt::CopyAction;
  QTest::newRow("move") << Qt::DropActions(Qt::MoveAction) << true << Qt::MoveAction;
  QTest::newRow("link") << Qt::DropActions(Qt::LinkAction) << true << Qt::LinkAction;
  QTest::newRow("move and link") << (Qt::MoveAction | Qt::LinkAction) << true << Qt::LinkAction;
  QTest::newRow("nothing") << Qt::DropActions() << false << Qt::IgnoreAction;
}

void ImageListTest::dropsFromOutsideWhateverTheSourceOffers() {
  QFETCH(Qt::DropActions, offered);
  QFETCH(bool, taken);
  QFETCH(Qt::DropAction, action);
  auto w = MakeWindow();
  auto* list = Find<ImageList>(*w, "lstGazo");
  list->addItem("/before.jpg");
  const Answers got = DropOn(list, Urls({P("rose.jpg"), P("IMG_0001.JPG")}), offered);
  const Answer want{taken, taken ? action : got.drop.action};
  QCOMPARE(got.enter, want);
  QCOMPARE(got.move, want);
  QCOMPARE(got.drop, want);
  QCOMPARE(Texts(list), taken ? (QStringList{"/before.jpg", P("rose.jpg"), P("IMG_0001.JPG")})
                              : QStringList{"/before.jpg"});
  // The photographs stay where they were.
  QVERIFY(QFile::exists(P("rose.jpg")));
}

void ImageListTest::aDropTakesWhatTheDragBroughtIn() {
  auto w = MakeWindow();
  auto* list = Find<ImageList>(*w, "lstGazo");
  // The source has ended (or stopped answering) by the time of the drop: its
  // data then reads as nothing; the files it brought in are taken all the same.
  Answers got = DropOn(list, Urls({P("rose.jpg"), P("IMG_0001.JPG")}), Qt::CopyAction, new QMimeData);
  QVERIFY(got.drop.accepted);
  QCOMPARE(Texts(list), (QStringList{P("rose.jpg"), P("IMG_0001.JPG")}));

  // A drag that left the list is forgotten: the next one brings only text.
  {
    const std::unique_ptr<QMimeData> photos(Urls({P("現場写真.jpg")}));
    const QPoint at = list->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, photos.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(list->viewport(), &leave);
  }
  auto* text = new QMimeData;
  text->setText(P("現場写真.jpg"));
  got = DropOn(list, text, Qt::CopyAction, new QMimeData);
  QVERIFY(!got.drop.accepted);
  // Nor does a drop carry an earlier drop's files.
  got = DropOn(list, new QMimeData, Qt::CopyAction);
  QVERIFY(!got.enter.accepted && !got.drop.accepted);
  QCOMPARE(list->count(), 2);
}

void ImageListTest::countUnderTheList() {
  // The shipped arithmetic: 3 per page.
  settings::SettingsRecord s{7.5, 10, 5, 1, 1, 3, "", {}};
  QCOMPARE(ui::ImageCountText(0, s), QString("0枚・0ページ"));
  QCOMPARE(ui::ImageCountText(3, s), QString("3枚・1ページ"));
  QCOMPARE(ui::ImageCountText(4, s), QString("4枚・2ページ"));
  QCOMPARE(ui::ImageCountText(12, s), QString("12枚・4ページ"));
  s.ImagesPerPage = 1;
  QCOMPARE(ui::ImageCountText(32767, s), QString("32767枚・32767ページ"));
  s.ImagesPerPage = 0;  // the run would stop with 11
  QCOMPARE(ui::ImageCountText(4, s), QString("4枚"));
  QCOMPARE(ui::ImageCountText(0, s), QString("0枚"));

  // On the template's pages the line gives the printed pages, as
  // LibreOffice prints the ledger (measured): a group alone prints on two
  // pages, its right one with column I's ruled rows.
  struct Printed {
    settings::SettingsRecord settings;
    int photos;
    const char* text;
  };
  const Printed printed[] = {
      {{7.5, 10, 5, 1, 1, 3, "", {}}, 3, "3枚・2ページ"},      {{7.5, 10, 5, 1, 1, 3, "", {}}, 30, "30枚・10ページ"},
      {{5, 6.5, 4, 1, 2, 3, "", {}}, 30, "30枚・10ページ"},    {{7, 9, 5, 1, 1, 4, "", {}}, 30, "30枚・16ページ"},
      {{4, 5, 3, 1, 1, 6, "", {}}, 30, "30枚・12ページ"},      {{9, 12, 6, 2, 3, 2, "", {}}, 30, "30枚・31ページ"},
  };
  for (const char* name : {"list.dat", "list.xlsx"}) {
    for (const Printed& p : printed) {
      const auto frame = generation::TemplatePrintFrame(std::string(TAVOLEN_SOURCE_DIR "/templates/") + name, p.settings);
      QCOMPARE(ui::ImageCountText(p.photos, p.settings, &frame), QString::fromUtf8(p.text));
    }
  }
  ui::PrintFrameCache cache;
  QVERIFY(cache.Get("/nonexistent/list.dat", s) == nullptr);  // the groups, then

  auto w = MakeWindow();  // its settings file: 3 per page
  auto* list = Find<ImageList>(*w, "lstGazo");
  auto* count = Find<QLabel>(*w, "lblCount");
  QCOMPARE(count->text(), QString("0枚・0ページ"));
  list->addItems({"a", "b", "c", "d"});
  QCOMPARE(count->text(), QString("4枚・2ページ"));
  list->item(0)->setSelected(true);
  Find<QPushButton>(*w, "cmdDel")->click();
  QCOMPARE(count->text(), QString("3枚・1ページ"));
  DropOn(list, Urls({P("rose.jpg")}));
  QCOMPARE(count->text(), QString("4枚・2ページ"));
  list->clear();
  QCOMPARE(count->text(), QString("0枚・0ページ"));
}

void ImageListTest::wholeNamesScrollAndShowTheirPathAsTooltip() {
  const QString longName = QString("現場写真_").repeated(8) + ".jpg";
  testing::CopyPhotos(photos_->path(), {"rose.jpg"});
  QFile::copy(testing::Photo("rose.jpg"), photos_->filePath(longName));
  auto w = MakeWindow();
  auto* filList = Find<ui::FileList>(*w, "filList");
  auto* list = Find<ImageList>(*w, "lstGazo");
  QVERIFY(!filList->uniformItemSizes());
  QVERIFY(!list->uniformItemSizes());
  QCoreApplication::processEvents();
  // The file list scrolls sideways to its longest name instead of cutting it.
  QTRY_VERIFY(filList->horizontalScrollBar()->maximum() > 0);
  const QList<QListWidgetItem*> found = filList->findItems(longName, Qt::MatchExactly);
  QCOMPARE(found.size(), 1);
  QVERIFY(filList->visualItemRect(found[0]).width() >= filList->fontMetrics().horizontalAdvance(longName));

  // A long folder with a short name: the folder part gives way, no scrolling.
  const QString deep = "/home/site/令和6年度/○○ビル新築工事/2024-05-12 基礎配筋検査/IMG_0001.jpg";
  list->addItem(deep);
  QCoreApplication::processEvents();
  QTRY_COMPARE(list->horizontalScrollBar()->maximum(), 0);
  QVERIFY(list->visualItemRect(list->item(0)).width() <= list->viewport()->width());
  // A file name longer than the list: the list scrolls to it.
  list->addItem(P(longName));
  QTRY_VERIFY(list->horizontalScrollBar()->maximum() > 0);

  // The tooltip gives the whole path.
  const QPoint at = list->visualItemRect(list->item(0)).center();
  QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
  QCoreApplication::sendEvent(list->viewport(), &help);
  QTRY_COMPARE(QToolTip::text(), deep);
  const QRect fileRect = filList->visualItemRect(filList->item(0));
  const QPoint fileAt(fileRect.left() + 10, fileRect.center().y());
  QHelpEvent fileHelp(QEvent::ToolTip, fileAt, filList->viewport()->mapToGlobal(fileAt));
  QCoreApplication::sendEvent(filList->viewport(), &fileHelp);
  QTRY_COMPARE(QToolTip::text(), P(filList->item(0)->text()));
}

TAVOLEN_MAIN_WINDOW_TEST_MAIN(ImageListTest)
#include "image_list_test.moc"
