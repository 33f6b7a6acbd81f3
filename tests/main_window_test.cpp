// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "ui/main_window.h"

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ui/result_field.h"

namespace {

// A control by its name and, where several share the name, its index.
QWidget* Control(const QWidget& window, const char* name, int index = -1) {
  // findChildren searches the whole tree by object name; a control without an "index" property
  // answers only index -1, so Control(w, "Label6", 2) finds the Label6 whose index is 2 and
  // Control(w, "Text1") the Text1 that has no index.
  for (QWidget* w : window.findChildren<QWidget*>(QString::fromLatin1(name))) {
    const QVariant i = w->property("index");
    if (index == -1 ? !i.isValid() : i.toInt() == index) return w;
  }
  return nullptr;
}

// Null when the named control is missing or is no QLineEdit, as with a label.
QLineEdit* Field(const QWidget& window, const char* name, int index = -1) {
  return qobject_cast<QLineEdit*>(Control(window, name, index));
}

// Expected geometry of one control, named and indexed as Control takes them.
struct Placed {
  const char* name;
  int index;
  int left, top, width, height;  // twips
};

// Every control but the picture, whose box is its bitmap's size.
const Placed kLayout[] = {
    {"Label1", 0, 2520, 600, 2532, 492},
    {"Text1", -1, 5400, 600, 492, 288},
    {"Label2", 1, 2520, 1200, 2532, 492},
    {"Text2", -1, 5400, 1200, 492, 288},
    {"Label7", 1, 2520, 1800, 2532, 492},
    {"Text3", -1, 5400, 1800, 492, 288},
    {"Label3", 2, 2520, 2400, 2532, 492},
    {"Text4", -1, 5400, 2400, 492, 288},
    {"Label4", 3, 2520, 3000, 2532, 492},
    {"Text5", -1, 5400, 3000, 492, 288},
    {"Label1", 4, 2520, 3600, 2532, 492},
    {"Text6", -1, 5400, 3600, 492, 288},
    {"Label8", 1, 2520, 4200, 2532, 492},
    {"Text7", -1, 5400, 4200, 492, 288},
    {"Label8", 0, 2520, 4800, 2532, 492},
    {"Text8", -1, 5400, 4800, 492, 288},
    {"Text9", 0, 8400, 2160, 972, 492},
    {"Text10", 1, 9360, 3000, 972, 492},
    {"Text11", 1, 9360, 3840, 972, 492},
    {"Text12", 0, 8760, 6960, 2172, 288},
    {"Label5", -1, 7320, 2160, 852, 372},
    {"Label9", -1, 9600, 2160, 1212, 492},
    {"Label6", 0, 6720, 3120, 2532, 372},
    {"Label6", 1, 8040, 3840, 852, 372},
    {"Label6", 2, 7680, 6960, 1092, 252},
    {"Command1", -1, 8520, 4920, 1692, 732},
    {"Command2", -1, 8520, 5640, 1692, 732},
    {"Label10", -1, 2640, 5760, 3372, 1572},
};

struct Captioned {
  const char* name;
  int index;
  const char* caption;
  double points;  // 0: the window's default font
  bool bold;
};

// The first eight rows follow the count fields Text1 to Text8, so other tests take the caption of
// field i from row i - 1 and the seven two-line labels from rows 0 to 6.
const Captioned kCaptions[] = {
    {"Label1", 0, "# of university-industry relations (UI)", 10.02, false},
    {"Label2", 1, "# of university-government relations (UG)", 10.02, false},
    {"Label7", 1, "# of industry-government relations (IG)", 10.02, false},
    {"Label3", 2, "# of university-industry government relations (UIG)", 10.02,
     false},
    {"Label4", 3, "# of university units without relations (U)", 10.02, false},
    {"Label1", 4, "# of industry units without relations (I)", 10.02, false},
    {"Label8", 1, "# of governmental units without relations (G)", 10.02,
     false},
    {"Label8", 0, "other", 10.02, false},
    {"Label5", -1, "T(uig) =", 12.52, true},
    {"Label9", -1, "millibits of information", 10.02, false},
    {"Label6", 0, "I (ABC->AB:AC:BC)", 12.52, false},
    {"Label6", 1, "R", 12.52, false},
    {"Label6", 2, "convergence I", 0, false},
    {"Label10", -1,
     "N.B.The program will sum these numbers and express them as percentages "
     "(probabilities). The researcher should take care that these are similar "
     "units of analysis (e.g., coauthored publications.)",
     10.02, false},
};

// Counts in the window's order: UI, UG, IG, UIG, U, I, G, other.
void TypeCounts(const QWidget& window, const QStringList& counts) {
  // Clears each field before typing so earlier text cannot prefix the new count; counts must hold
  // eight entries, one per field.
  for (int i = 0; i < 8; ++i) {
    QLineEdit* field =
        Field(window, qPrintable(QStringLiteral("Text%1").arg(i + 1)));
    field->clear();
    QTest::keyClicks(field, counts[i]);
  }
}

// The four result fields in window order: T(uig), I, R and convergence I, each picked by the index
// its name shares with others.
QStringList Results(const QWidget& window) {
  return {Field(window, "Text9", 0)->text(), Field(window, "Text10", 1)->text(),
          Field(window, "Text11", 1)->text(),
          Field(window, "Text12", 0)->text()};
}

// Clicks Run and returns the text of the message box it opens, if any,
// closing the box.
QString ClickRun(const QWidget& window) {
  // The timer fires on the next pass of an event loop, which is the message box's own loop if the
  // click opens one; the lambda reads and accepts the box there, and if no box opens it runs in
  // processEvents below, finds no modal widget and leaves the text empty.
  QString message;
  QTimer::singleShot(0, [&message] {
    if (auto* box =
            qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      message = box->text();
      box->accept();
    }
  });
  QTest::mouseClick(Control(window, "Command1"), Qt::LeftButton);
  QCoreApplication::processEvents();
  return message;
}

// Every size a window takes, in order.
class SizeLog : public QObject {
 public:
  QList<QSize> sizes;

 protected:
  // Records the size of each resize event and passes the event on, so the window still handles it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      sizes.push_back(static_cast<QResizeEvent*>(event)->size());
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Each test gets a new window, shown and active, and waits until it is exposed so that focus and
  // geometry are those of a real window.
  void init() {
    window_ = std::make_unique<MainWindow>();
    window_->show();
    QApplication::setActiveWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }
  // Destroys the window, so no field text or focus carries over to the next test.
  void cleanup() { window_.reset(); }

  void layoutIsInTwipsAtTheScreensResolution() {
    const MainWindow& w = *window_;
    QCOMPARE(w.objectName(), QStringLiteral("Form1"));
    QCOMPARE(w.windowTitle(),
             QStringLiteral("The Quindle of university-industry relations "));
    const int dpi = w.logicalDpiX();
    // At 1440 twips to the inch, 11256 twips at 96 dpi is 11256 * 96 / 1440 = 750.4, rounded to
    // 750, and 7704 twips is 513.6, rounded to 514; the two lines below pin these results for 96
    // and 120 dpi.
    const auto px = [dpi](int twips) { return qRound(twips * dpi / 1440.0); };
    QCOMPARE(w.size(), QSize(px(11256), px(7704)));
    if (dpi == 96) QCOMPARE(w.size(), QSize(750, 514));
    if (dpi == 120) QCOMPARE(w.size(), QSize(938, 642));
    // Equal minimum and maximum sizes fix the window at its size.
    QCOMPARE(w.minimumSize(), w.maximumSize());

    // Every control with a kLayout row must exist and sit exactly at its twips converted to
    // pixels.
    for (const Placed& p : kLayout) {
      const QWidget* c = Control(w, p.name, p.index);
      QVERIFY2(c, p.name);
      QCOMPARE(c->geometry(),
               QRect(px(p.left), px(p.top), px(p.width), px(p.height)));
    }
    // 29 controls in all: the picture is the last one.
    QCOMPARE(
        w.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(),
        int(std::size(kLayout)) + 1);

    const auto* picture = qobject_cast<QLabel*>(Control(w, "Image1"));
    QVERIFY(picture);
    // The bitmap holds 112 by 155 device pixels at the window's pixel ratio, and the label takes
    // its device-independent size, so the picture is drawn unscaled.
    const QPixmap bitmap = picture->pixmap();
    QCOMPARE(bitmap.size(), QSize(112, 155));
    QCOMPARE(bitmap.devicePixelRatio(), w.devicePixelRatioF());
    QCOMPARE(picture->geometry().topLeft(), QPoint(px(240), px(240)));
    QCOMPARE(picture->size(), bitmap.deviceIndependentSize().toSize());
    // Like the captions, the picture never takes focus, which keeps it out of the tab order.
    QCOMPARE(picture->focusPolicy(), Qt::NoFocus);
    QVERIFY(!w.windowIcon().isNull());
  }

  void captionsUseTheirFontsAndFitTheirBoxes() {
    const MainWindow& w = *window_;
    const QFont windowDefault = w.font();
    for (const Captioned& c : kCaptions) {
      const auto* label = qobject_cast<QLabel*>(Control(w, c.name, c.index));
      QVERIFY2(label, c.name);
      QCOMPARE(label->text(), QString::fromUtf8(c.caption));
      QVERIFY(label->wordWrap());
      QCOMPARE(label->focusPolicy(), Qt::NoFocus);
      const QFont font = label->font();
      // QFontInfo reports the family actually resolved, so this fails if the system substitutes
      // another font.
      QCOMPARE(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
      // A row with 0 points must keep the window's default font unchanged rather than set a size
      // of its own.
      if (c.points == 0) {
        QCOMPARE(font, windowDefault);
      } else {
        QCOMPARE(font.pointSizeF(), c.points);
        QCOMPARE(font.bold(), c.bold);
      }
      // The height of 10000 leaves only the label's width to force wrapping; the wrapped text must
      // then fit both the label's height and its width.
      const QRect needed = QFontMetrics(font).boundingRect(
          QRect(QPoint(0, 0), QSize(label->width(), 10000)), Qt::TextWordWrap,
          label->text());
      QVERIFY2(needed.height() <= label->height() &&
                   needed.width() <= label->width(),
               c.caption);
    }
    // Each count label takes two lines.
    const QFontMetrics small(Control(w, "Label3", 2)->font());
    // Rows 0 to 6 are the count labels; row 7, "other", is left out.
    for (int row = 0; row < 7; ++row) {
      const auto* label = qobject_cast<QLabel*>(
          Control(w, kCaptions[row].name, kCaptions[row].index));
      const int height = small
                             .boundingRect(QRect(0, 0, label->width(), 10000),
                                           Qt::TextWordWrap, label->text())
                             .height();
      // Integer division: any height from two line spacings up to just under three counts as two
      // lines.
      QCOMPARE(height / small.lineSpacing(), 2);
    }
  }

  void opensReadyForTheFirstCount() {
    const MainWindow& w = *window_;
    for (int i = 1; i <= 8; ++i) {
      QLineEdit* field = Field(w, qPrintable(QStringLiteral("Text%1").arg(i)));
      // Text7, the G count, opens holding a single space; every other count field opens empty.
      QCOMPARE(field->text(), i == 7 ? QStringLiteral(" ") : QString());
      QCOMPARE(field->alignment(), Qt::AlignCenter);
      QCOMPARE(field->accessibleName(),
               QString::fromUtf8(kCaptions[i - 1].caption));
    }
    QCOMPARE(Results(w), QStringList({"", "", "", ""}));
    // No line edit is read-only, result fields included; Run overwrites anything typed into them.
    for (QLineEdit* field : w.findChildren<QLineEdit*>()) {
      QVERIFY(!field->isReadOnly());
    }
    QCOMPARE(Field(w, "Text9", 0)->accessibleName(),
             QStringLiteral("T(uig) ="));
    QCOMPARE(Field(w, "Text12", 0)->accessibleName(),
             QStringLiteral("convergence I"));
    // The keyboard starts in the first count field, so counts can be typed at once.
    QCOMPARE(QApplication::focusWidget(), Control(w, "Text1"));
  }

  void tabCyclesThroughTheFieldsAndButtons() {
    const QStringList order = {"Text1",    "Text2",  "Text3",    "Text4",
                               "Text5",    "Text6",  "Text7",    "Text8",
                               "Command1", "Text9",  "Command2", "Text10",
                               "Text11",   "Text12", "Text1"};
    // Fourteen Tabs visit every field and button and wrap from Text12 back to Text1.
    for (int i = 1; i < order.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget()->objectName(), order[i]);
    }
    // Backtab from Text1 walks the same order in reverse, reaching Text12 first and ending at
    // Text1.
    for (int i = order.size() - 2; i >= 0; --i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
      QCOMPARE(QApplication::focusWidget()->objectName(), order[i]);
    }
  }

  // Return, keypad Enter and Escape in a count field must neither run the calculation nor close
  // the window, so the results stay empty.
  void enterDoesNotRunAndEscapeDoesNotClose() {
    TypeCounts(*window_, {"10", "20", "30", "40", "50", "60", "70", "80"});
    QTest::keyClick(Control(*window_, "Text8"), Qt::Key_Return);
    QTest::keyClick(Control(*window_, "Text8"), Qt::Key_Enter);
    QTest::keyClick(Control(*window_, "Text8"), Qt::Key_Escape);
    QCOMPARE(Results(*window_), QStringList({"", "", "", ""}));
    QVERIFY(window_->isVisible());
  }

  void runShowsTheFourResults() {
    const QStringList expected = {"-67.85", "68.21", "0.359999999999999",
                                  "9.71660562031074e-07"};
    TypeCounts(*window_, {"10", "20", "30", "40", "50", "60", "70", "80"});
    // An empty text means Run opened no message box.
    QCOMPARE(ClickRun(*window_), QString());
    QCOMPARE(Results(*window_), expected);

    // Text typed into a result field is replaced, and a second Run writes
    // the same texts again.
    QTest::keyClicks(Field(*window_, "Text10", 1), "999");
    // A second Run over the same counts must write the same four texts, replacing the typed 999,
    // and leave the counts as typed.
    ClickRun(*window_);
    QCOMPARE(Results(*window_), expected);
    QCOMPARE(Field(*window_, "Text1")->text(), QStringLiteral("10"));
  }

  void aLongResultEndsInAnEllipsisAndStaysWholeBeneath() {
    // R is small beside T and I here, so its sum keeps 15 digits.
    TypeCounts(*window_, {"9", "63", "42", "56", "76", "25", "45", "33"});
    QCOMPARE(ClickRun(*window_), QString());
    const QString R = QStringLiteral("-0.0700000000000003");
    QCOMPARE(Results(*window_),
             QStringList({"-26.42", "26.35", R, "3.87061985317183e-07"}));
    // Activates the window so the field can take the focus given below.
    window_->activateWindow();
    for (const char* name : {"Text9", "Text10", "Text11", "Text12"}) {
      const bool second =
          name == QByteArray("Text10") || name == QByteArray("Text11");
      const auto* field =
          qobject_cast<ResultField*>(Control(*window_, name, second ? 1 : 0));
      QVERIFY2(field, name);
      const QString shown = field->shownText();
      // A result field either shows its whole text, narrower than the box, or a cut text that ends
      // in an ellipsis and agrees with the full text up to the cut.
      if (shown == field->text()) {
        // Whole: it fits the box.
        QVERIFY2(field->fontMetrics().horizontalAdvance(shown) < field->width(),
                 name);
      } else {
        // Cut where the box ends, and visibly so.
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        // chopped(1) drops the ellipsis, leaving the visible part that must begin the full text.
        QVERIFY2(field->text().startsWith(shown.chopped(1)), qPrintable(shown));
      }
      // The tooltip always carries the whole text, cut or not.
      QCOMPARE(field->toolTip(), field->text());
    }
    auto* r = qobject_cast<ResultField*>(Control(*window_, "Text11", 1));
    QVERIFY(r->shownText().endsWith(QChar(0x2026)));
    // What Ctrl+C copies is the selection, of the whole text.
    r->setFocus();
    // Selecting all yields the full text, not the elided one shown, so a copy gets every digit.
    r->selectAll();
    QCOMPARE(r->selectedText(), R);
  }

  // Results of a valid Run first, so the test can show that a refused Run leaves them as they
  // were.
  void refusalShowsItsSentenceAndKeepsEveryField() {
    TypeCounts(*window_, {"10", "20", "30", "40", "50", "60", "70", "80"});
    ClickRun(*window_);
    const QStringList before = Results(*window_);

    TypeCounts(*window_, {"12a", "20", "30", "40", "50", "60", "70", "80"});
    // The refusal quotes the field's caption and its text, and the refused text stays in the
    // field.
    QCOMPARE(ClickRun(*window_),
             QStringLiteral("# of university-industry relations (UI): \"12a\" "
                            "is not a number."));
    QCOMPARE(Field(*window_, "Text1")->text(), QStringLiteral("12a"));
    QCOMPARE(Results(*window_), before);

    // Blank fields and a single space add up to 0, a refusal of the counts together.
    TypeCounts(*window_, {"", "", "", "", "", "", " ", ""});
    QVERIFY(ClickRun(*window_).startsWith("The counts add up to 0"));
    QCOMPARE(Results(*window_), before);
  }

  void unsettledFittingEmptiesIAndR() {
    TypeCounts(*window_, {"10", "20", "30", "40", "50", "60", "70", "80"});
    ClickRun(*window_);
    // U -1, I -1, IG 1.
    TypeCounts(*window_, {"", "", "1", "", "-1", "-1", "", ""});
    QVERIFY(ClickRun(*window_).contains("can never fall to one millionth"));
    const QStringList results = Results(*window_);
    QVERIFY(results[0] != "-67.85" && !results[0].isEmpty());
    QCOMPARE(results[1], QString());
    QCOMPARE(results[2], QString());
    QVERIFY(results[3].toDouble() > 1e-6);
  }

  void pastedCountsAreRead() {
    // A spreadsheet cell arrives with a line break or a tab after it.
    TypeCounts(*window_, {"10", "20", "30", "40", "50", "60", "70", ""});
    // setText puts the line break and tabs in directly, as a paste would, without typing them key
    // by key.
    Field(*window_, "Text8")->setText(QStringLiteral("80\n"));
    Field(*window_, "Text4")->setText(QStringLiteral("\t40\t"));
    QCOMPARE(ClickRun(*window_), QString());
    // The padded counts give the same T as the plain counts 10 to 80.
    QCOMPARE(Results(*window_)[0], QStringLiteral("-67.85"));
  }

  void refusalPutsTheFocusInTheRefusedField() {
    // A comma in a count is refused with a hint about the decimal point.
    TypeCounts(*window_, {"10", "20", "30", "40", "50", "1,5", "70", "80"});
    QCOMPARE(ClickRun(*window_),
             QStringLiteral("# of industry units without relations (I): "
                            "\"1,5\" is not a number. Use '.' as the decimal "
                            "point."));
    QLineEdit* refused = Field(*window_, "Text6");
    // The window's focus; it takes the keyboard when the message closes.
    QTRY_COMPARE(window_->focusWidget(), refused);
    QCOMPARE(refused->selectedText(), QStringLiteral("1,5"));

    // A refusal of the counts together leaves the focus on Run.
    TypeCounts(*window_, {"1", "-1", "", "", "", "", " ", ""});
    // 1 and -1 add up to 0: no single field is at fault, so the focus goes to Run.
    QVERIFY(ClickRun(*window_).startsWith("The counts add up to 0"));
    QTRY_COMPARE(window_->focusWidget(), Control(*window_, "Command1"));
  }

  void enterOnAFocusedButtonPressesIt() {
    TypeCounts(*window_, {"10", "20", "30", "40", "50", "60", "70", "80"});
    QWidget* run = Control(*window_, "Command1");
    run->setFocus();
    // Return on the focused Run button runs it, even though Return in a field does not.
    QTest::keyClick(run, Qt::Key_Return);
    QCOMPARE(Results(*window_)[0], QStringLiteral("-67.85"));

    // Clears the results as well as the counts, so the zeros below come from the second Run alone.
    for (QLineEdit* field : window_->findChildren<QLineEdit*>()) {
      if (field->objectName() != "Text1") field->clear();
    }
    // Keypad Enter, sent with KeypadModifier, also presses the focused button.
    QTest::keyClick(run, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(Results(*window_),
             QStringList({"0", "0", "0", "0"}));  // UI 10 alone

    // Neither button is a default button, which is why Return and Enter in a field press nothing.
    QVERIFY(!qobject_cast<QPushButton*>(run)->isDefault());
    QVERIFY(!qobject_cast<QPushButton*>(Control(*window_, "Command2"))
                 ->isDefault());
  }

  void aMaximizeRequestKeepsTheWindowAndItsCounts() {
    // The window offers no maximize button; the states are still requested directly below.
    QVERIFY(!(window_->windowFlags() & Qt::WindowMaximizeButtonHint));
    TypeCounts(*window_, {"10", "20", "30", "40", "50", "60", "70", "80"});
    const QSize size = window_->size();
    // A Wayland compositor answers the request: the window takes the size it
    // gives for a moment, then its own again, so a look at the size before
    // the answer has come proves nothing. Offscreen and on X without a window
    // manager nothing answers. Either way the window has settled once it is
    // back in its normal state at its own size, after whatever answer comes.
    const bool answered =
        QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    const Qt::WindowStates large = Qt::WindowMaximized | Qt::WindowFullScreen;
    // Collects the sizes the window passes through while a request is answered.
    SizeLog log;
    window_->installEventFilter(&log);
    // Both large states are tried, each starting with an empty log.
    for (const Qt::WindowState state :
         {Qt::WindowMaximized, Qt::WindowFullScreen}) {
      log.sizes.clear();
      window_->setWindowState(state);
      if (answered) {
        QTRY_VERIFY(std::any_of(log.sizes.begin(), log.sizes.end(),
                                [&size](QSize s) { return s != size; }));
      }
      // The window has settled once it is out of both large states and back at its own size.
      QTRY_VERIFY(!(window_->windowState() & large) && window_->size() == size);
      QVERIFY(window_->isVisible());
      // The counts typed before the requests survive them, and Run still works on them afterwards.
      QCOMPARE(Field(*window_, "Text8")->text(), QStringLiteral("80"));
    }
    // The filter is removed while the log, a local object, still exists.
    window_->removeEventFilter(&log);
    QCOMPARE(ClickRun(*window_), QString());
    QCOMPARE(Results(*window_)[0], QStringLiteral("-67.85"));
  }

  void captionsLabelTheirFieldsForScreenReaders() {
    const struct {
      const char* field;
      int fieldIndex;
      const char* label;
      int labelIndex;
      const char* description;
    } rows[] = {
        {"Text1", -1, "Label1", 0, ""},
        {"Text8", -1, "Label8", 0, ""},
        {"Text9", 0, "Label5", -1, "millibits"},
        {"Text10", 1, "Label6", 0, "millibits"},
        {"Text11", 1, "Label6", 1, "millibits"},
        {"Text12", 0, "Label6", 2, ""},
    };
    for (const auto& row : rows) {
      QWidget* field = Control(*window_, row.field, row.fieldIndex);
      QWidget* label = Control(*window_, row.label, row.labelIndex);
      QAccessibleInterface* fieldAccess =
          QAccessible::queryAccessibleInterface(field);
      QAccessibleInterface* labelAccess =
          QAccessible::queryAccessibleInterface(label);
      bool labelled = false;
      for (const auto& [other, relation] :
           fieldAccess->relations(QAccessible::Label)) {
        labelled = labelled || other->object() == label;
      }
      QVERIFY2(labelled, row.field);
      QCOMPARE(fieldAccess->text(QAccessible::Name),
               labelAccess->text(QAccessible::Name));
      QCOMPARE(fieldAccess->text(QAccessible::Description),
               QString::fromLatin1(row.description));
    }
    QAccessibleInterface* picture =
        QAccessible::queryAccessibleInterface(Control(*window_, "Image1"));
    // The picture is exposed as a graphic whose name mentions the university.
    QCOMPARE(picture->role(), QAccessible::Graphic);
    QVERIFY(picture->text(QAccessible::Name).contains("university"));
  }

  void quitEndsTheProgram() {
    // Queued before exec, so it runs inside the application's event loop; typing a count first
    // shows that Quit ends the program even with counts entered.
    QTimer::singleShot(0, [this] {
      QTest::keyClicks(Field(*window_, "Text1"), "42");
      qobject_cast<QPushButton*>(Control(*window_, "Command2"))->click();
    });
    // exec returns 0 once the Quit click has ended the event loop.
    QCOMPARE(QApplication::exec(), 0);
  }

  void closingTheWindowEndsTheProgram() {
    // Closing the main window alone must also end the loop with status 0.
    QTimer::singleShot(0, [this] { window_->close(); });
    QCOMPARE(QApplication::exec(), 0);
  }

 private:
  // Recreated by init and destroyed by cleanup for each test.
  std::unique_ptr<MainWindow> window_;
};

// Qt 6.4's Wayland client can deadlock as it disconnects at exit, its event
// thread blocked reading from the compositor, after every test has passed.
// On Wayland the run therefore ends with its status without tearing the
// application down; the offscreen runs still end normally, leak check
// included.
int main(int argc, char* argv[]) {
  QTEST_MAIN_SETUP()
  MainWindowTest test;
  QTEST_SET_MAIN_SOURCE_PATH
  const int status = QTest::qExec(&test, argc, argv);
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    // _Exit flushes no stdio buffers, so the test log is flushed by hand first.
    std::fflush(nullptr);
    // Skips exit handlers and static destructors, returning the tests' status directly.
    std::_Exit(status);
  }
  return status;
}
#include "main_window_test.moc"
