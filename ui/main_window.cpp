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
#include <charconv>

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
const QFont& Small() {
  static const QFont font = CaptionFont(10.02, false);
  return font;
}
const QFont& Large() {
  static const QFont font = CaptionFont(12.52, false);
  return font;
}
const QFont& LargeBold() {
  static const QFont font = CaptionFont(12.52, true);
  return font;
}
// The window's default, used by the controls that set no font of their own:
// the classic dialog size of the same face.
const QFont& WindowDefault() {
  static const QFont font = CaptionFont(8.25, false);
  return font;
}

// The shortest text that reads back as the same double, always with '.'.
QString NumberText(double value) {
  char text[32];
  const auto printed = std::to_chars(text, text + sizeof text, value);
  return QString::fromLatin1(text, static_cast<int>(printed.ptr - text));
}

void ShowNumber(QLineEdit* field, double value) {
  const QString text = NumberText(value);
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
  setFont(WindowDefault());
  setWindowTitle(
      QStringLiteral("The Quindle of university-industry relations "));
  setWindowIcon(QIcon(QStringLiteral(":/images/quindle.ico")));
  setFixedSize(pixels(kClientWidth), pixels(kClientHeight));

  auto addLabel = [this](const char* name, int index, const char* caption,
                         int left, int top, int width, int height,
                         const QFont* font) {
    auto* label = new QLabel(QString::fromUtf8(caption), this);
    Name(label, name, index);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(pixels(left), pixels(top), pixels(width),
                       pixels(height));
    if (font) label->setFont(*font);
    return label;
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
    addLabel(r.label, r.labelIndex, r.caption, 2520, r.top, 2532, 492,
             &Small());
    QLineEdit* field = addField(r.field, kNoIndex, 5400, r.top, 492, 288);
    field->setFont(Small());
    field->setText(QString::fromLatin1(r.initialText));
    field->setAccessibleName(QString::fromUtf8(r.caption));
    countFields_[row] = field;
  }

  addLabel("Label5", kNoIndex, "T(uig) =", 7320, 2160, 852, 372, &LargeBold());
  addLabel("Label9", kNoIndex, "millibits of information", 9600, 2160, 1212,
           492, &Small());
  addLabel("Label6", 0, "I (ABC->AB:AC:BC)", 6720, 3120, 2532, 372, &Large());
  addLabel("Label6", 1, "R", 8040, 3840, 852, 372, &Large());
  addLabel("Label6", 2, "convergence I", 7680, 6960, 1092, 252, nullptr);

  transmissionField_ = addField("Text9", 0, 8400, 2160, 972, 492);
  transmissionField_->setFont(Large());
  transmissionField_->setAccessibleName(QStringLiteral("T(uig) ="));
  divergenceField_ = addField("Text10", 1, 9360, 3000, 972, 492);
  divergenceField_->setFont(Large());
  divergenceField_->setAccessibleName(QStringLiteral("I (ABC->AB:AC:BC)"));
  rField_ = addField("Text11", 1, 9360, 3840, 972, 492);
  rField_->setFont(Large());
  rField_->setAccessibleName(QStringLiteral("R"));
  convergenceField_ = addField("Text12", 0, 8760, 6960, 2172, 288);
  convergenceField_->setAccessibleName(QStringLiteral("convergence I"));

  auto addButton = [this](const char* name, const char* caption, int top) {
    auto* button = new QPushButton(QString::fromLatin1(caption), this);
    Name(button, name, kNoIndex);
    button->setFont(Small());
    button->setAutoDefault(false);
    button->setGeometry(pixels(8520), pixels(top), pixels(1692), pixels(732));
    return button;
  };
  QPushButton* run = addButton("Command1", "Run", 4920);
  QPushButton* quit = addButton("Command2", "Quit", 5640);
  connect(run, &QPushButton::clicked, this, &MainWindow::onRunClicked);
  connect(quit, &QPushButton::clicked, this, &MainWindow::onQuitClicked);

  addLabel("Label10", kNoIndex,
           "N.B.The program will sum these numbers and express them as "
           "percentages (probabilities). The researcher should take care that "
           "these are similar units of analysis (e.g., coauthored "
           "publications.)",
           2640, 5760, 3372, 1572, &Small());

  const QWidget* const focusOrder[] = {countFields_[0],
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
    setTabOrder(const_cast<QWidget*>(focusOrder[i]),
                const_cast<QWidget*>(focusOrder[i + 1]));
  }
  countFields_[0]->setFocus();
}

int MainWindow::pixels(int twips) const {
  return qRound(twips * logicalDpiX() / 1440.0);
}

QLineEdit* MainWindow::addField(const char* name, int index, int left, int top,
                                int width, int height) {
  auto* field = new QLineEdit(this);
  Name(field, name, index);
  field->setAlignment(Qt::AlignCenter);
  field->setGeometry(pixels(left), pixels(top), pixels(width), pixels(height));
  return field;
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
