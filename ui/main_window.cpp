// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "ui/main_window.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>

#include "calc/number_text.h"

namespace {

constexpr int kClientWidth = 11256;
constexpr int kClientHeight = 7704;

// The captions were laid out for "MS Sans Serif". Where that face is
// missing, Liberation Sans takes its place, condensed to the narrower widths
// the captions were fitted to, so that each stays inside its box.
const char* const kFace = "MS Sans Serif";
constexpr int kSubstituteStretch = 90;

QFont CaptionFont(double points, bool bold) {
  QFont font(QString::fromLatin1(kFace));
  font.setPointSizeF(points);
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  if (!QFontDatabase::hasFamily(font.family())) {
    font.setStretch(kSubstituteStretch);
  }
  return font;
}

void ShowNumber(QLineEdit* field, double value) {
  const QString text = QString::fromStdString(quindle::ShortestText(value));
  field->setText(text);
  // Long values do not fit: show the sign and the leading digits, and every
  // digit when the pointer rests on the field.
  field->setCursorPosition(0);
  field->setToolTip(text);
}

struct CountRow {
  int top;
  const char* label;
  int labelIndex;
  const char* caption;
  const char* field;
  const char* initialText;
};

constexpr CountRow kCountRows[] = {
    {600, "Label1", 0, "# of university-industry relations (UI)", "Text1", ""},
    {1200, "Label2", 1, "# of university-government relations (UG)", "Text2",
     ""},
    {1800, "Label7", 1, "# of industry-government relations (IG)", "Text3", ""},
    {2400, "Label3", 2, "# of university-industry government relations (UIG)",
     "Text4", ""},
    {3000, "Label4", 3, "# of university units without relations (U)", "Text5",
     ""},
    {3600, "Label1", 4, "# of industry units without relations (I)", "Text6",
     ""},
    {4200, "Label8", 1, "# of governmental units without relations (G)",
     "Text7", " "},
    {4800, "Label8", 0, "other", "Text8", ""},
};

// Controls that share a name are told apart by their index, kept as a
// property so that tests and tools can address any control.
constexpr int kNoIndex = -1;
void Name(QWidget* widget, const char* name, int index) {
  widget->setObjectName(QString::fromLatin1(name));
  if (index != kNoIndex) widget->setProperty("index", index);
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  QFont::insertSubstitution(QString::fromLatin1(kFace),
                            QStringLiteral("Liberation Sans"));
  Name(this, "Form1", kNoIndex);
  // The three styles of the captions, and the window's default for the
  // controls that set no font of their own: the classic dialog size.
  const QFont small = CaptionFont(10.02, false);
  const QFont large = CaptionFont(12.52, false);
  const QFont largeBold = CaptionFont(12.52, true);
  setFont(CaptionFont(8.25, false));
  setWindowTitle(
      QStringLiteral("The Quindle of university-industry relations "));
  setWindowIcon(QIcon(QStringLiteral(":/images/quindle.ico")));
  setFixedSize(pixels(kClientWidth), pixels(kClientHeight));

  // Every control is placed in twips, as Left, Top, Width, Height.
  auto place = [this](QWidget* control, const char* name, int index, int left,
                      int top, int width, int height, const QFont* font) {
    Name(control, name, index);
    control->setGeometry(pixels(left), pixels(top), pixels(width),
                         pixels(height));
    if (font) control->setFont(*font);
  };
  auto addLabel = [this, &place](const char* name, int index,
                                 const char* caption, int left, int top,
                                 int width, int height, const QFont* font) {
    auto* label = new QLabel(QString::fromUtf8(caption), this);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(label, name, index, left, top, width, height, font);
  };
  // A screen reader announces each field by the caption beside it.
  auto addField = [this, &place](const char* name, int index, int left, int top,
                                 int width, int height, const QFont* font,
                                 const char* caption) {
    auto* field = new QLineEdit(this);
    field->setAlignment(Qt::AlignCenter);
    field->setAccessibleName(QString::fromUtf8(caption));
    place(field, name, index, left, top, width, height, font);
    return field;
  };
  auto addButton = [this, &place, &small](const char* name, const char* caption,
                                          int top) {
    auto* button = new QPushButton(QString::fromLatin1(caption), this);
    button->setAutoDefault(false);
    place(button, name, kNoIndex, 8520, top, 1692, 732, &small);
    return button;
  };

  auto* picture = new QLabel(this);
  Name(picture, "Image1", kNoIndex);
  // One bitmap pixel to one device pixel, whatever the scale factor.
  QPixmap bitmap(QStringLiteral(":/images/picture.bmp"));
  bitmap.setDevicePixelRatio(devicePixelRatioF());
  picture->setPixmap(bitmap);
  picture->setGeometry(QRect(QPoint(pixels(240), pixels(240)),
                             bitmap.deviceIndependentSize().toSize()));

  for (std::size_t row = 0; row < std::size(kCountRows); ++row) {
    const CountRow& r = kCountRows[row];
    addLabel(r.label, r.labelIndex, r.caption, 2520, r.top, 2532, 492, &small);
    countFields_[row] =
        addField(r.field, kNoIndex, 5400, r.top, 492, 288, &small, r.caption);
    countFields_[row]->setText(QString::fromLatin1(r.initialText));
  }

  addLabel("Label5", kNoIndex, "T(uig) =", 7320, 2160, 852, 372, &largeBold);
  addLabel("Label9", kNoIndex, "millibits of information", 9600, 2160, 1212,
           492, &small);
  addLabel("Label6", 0, "I (ABC->AB:AC:BC)", 6720, 3120, 2532, 372, &large);
  addLabel("Label6", 1, "R", 8040, 3840, 852, 372, &large);
  addLabel("Label6", 2, "convergence I", 7680, 6960, 1092, 252, nullptr);

  transmissionField_ =
      addField("Text9", 0, 8400, 2160, 972, 492, &large, "T(uig) =");
  divergenceField_ =
      addField("Text10", 1, 9360, 3000, 972, 492, &large, "I (ABC->AB:AC:BC)");
  rField_ = addField("Text11", 1, 9360, 3840, 972, 492, &large, "R");
  convergenceField_ =
      addField("Text12", 0, 8760, 6960, 2172, 288, nullptr, "convergence I");

  QPushButton* run = addButton("Command1", "Run", 4920);
  QPushButton* quit = addButton("Command2", "Quit", 5640);
  connect(run, &QPushButton::clicked, this, &MainWindow::onRunClicked);
  connect(quit, &QPushButton::clicked, this, &MainWindow::onQuitClicked);

  addLabel("Label10", kNoIndex,
           "N.B.The program will sum these numbers and express them as "
           "percentages (probabilities). The researcher should take care that "
           "these are similar units of analysis (e.g., coauthored "
           "publications.)",
           2640, 5760, 3372, 1572, &small);

  QWidget* const focusOrder[] = {countFields_[0],
                                 countFields_[1],
                                 countFields_[2],
                                 countFields_[3],
                                 countFields_[4],
                                 countFields_[5],
                                 countFields_[6],
                                 countFields_[7],
                                 run,
                                 transmissionField_,
                                 quit,
                                 divergenceField_,
                                 rField_,
                                 convergenceField_};
  for (std::size_t i = 0; i + 1 < std::size(focusOrder); ++i) {
    setTabOrder(focusOrder[i], focusOrder[i + 1]);
  }
  countFields_[0]->setFocus();
}

int MainWindow::pixels(int twips) const {
  return qRound(twips * logicalDpiX() / 1440.0);
}

void MainWindow::onRunClicked() {
  // Field by field, in the order the calculation reads them.
  const auto text = [this](int field) {
    return countFields_[field - 1]->text().toStdString();
  };
  const quindle::CountTexts texts{text(5), text(6), text(7), text(1),
                                  text(2), text(3), text(4), text(8)};
  pendingConvergence_.reset();
  try {
    quindle::RunCalculation(texts, *this);
  } catch (const quindle::RunFailure& failure) {
    // A fitting that did not settle has shown a new T(uig): the I and R of
    // an earlier run must not stand beside it. A refusal of the counts comes
    // before any report and leaves every field as it was.
    if (pendingConvergence_) {
      showPendingConvergence();
      for (QLineEdit* stale : {divergenceField_, rField_}) {
        stale->clear();
        stale->setToolTip(QString());
      }
    }
    QMessageBox::warning(this, windowTitle(),
                         QString::fromUtf8(failure.what()));
  }
}

void MainWindow::onQuitClicked() { QApplication::quit(); }

void MainWindow::ReportTransmission(double T) {
  ShowNumber(transmissionField_, T);
}

void MainWindow::ReportConvergence(double convergence) {
  pendingConvergence_ = convergence;
}

void MainWindow::ReportDivergence(double I) {
  showPendingConvergence();
  ShowNumber(divergenceField_, I);
}

void MainWindow::ReportR(double R) { ShowNumber(rField_, R); }

void MainWindow::showPendingConvergence() {
  if (!pendingConvergence_) return;
  ShowNumber(convergenceField_, *pendingConvergence_);
  pendingConvergence_.reset();
}
