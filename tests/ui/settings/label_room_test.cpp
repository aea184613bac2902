// Labels too narrow for their text in the window's font grow into the free
// room on their right, and no further.

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include "setup_test_support.h"
#include "ui/settings/label_room.h"

class LabelRoomTest : public QObject {
  Q_OBJECT
 private slots:
  void labelsGrowIntoFreeRoomOnly() {
    QWidget window;
    window.setFixedSize(400, 100);
    const QString text = QString::fromUtf8("いつも同じ場所に保存する場合、指定下さい。");
    auto* free = new QLabel(text, &window);
    free->setGeometry(10, 10, 50, 20);
    auto* blocked = new QLabel(text, &window);
    blocked->setGeometry(10, 40, 50, 20);
    auto* box = new QLineEdit(&window);
    box->setGeometry(120, 38, 100, 24);
    auto* shortLabel = new QLabel("cm", &window);
    shortLabel->setGeometry(300, 70, 60, 20);
    auto* tall = new QLabel("あ", &window);
    QFont big = tall->font();
    big.setPointSize(30);
    tall->setFont(big);
    tall->setGeometry(240, 10, 60, 10);
    auto* under = new QLineEdit(&window);
    under->setGeometry(240, 30, 50, 20);
    const int needed = free->fontMetrics().horizontalAdvance(text);
    QVERIFY(needed > 50 && needed < 390);

    tavolen::ui::WidenLabelsToFit(&window);
    QCOMPARE(free->geometry(), QRect(10, 10, needed, 20));
    QCOMPARE(blocked->geometry(), QRect(10, 40, 110, 20));  // up to the box on its row
    QCOMPARE(shortLabel->geometry(), QRect(300, 70, 60, 20));
    // Taller down to the box below it.
    QCOMPARE(tall->geometry(), QRect(240, 10, 60, 20));
  }
};

TAVOLEN_SETUP_TEST_MAIN(LabelRoomTest)
#include "label_room_test.moc"
