// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "ui/main_window.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <map>
#include <vector>

#include "form/form.h"
#include "run/run.h"
#include "ui/result_field.h"

namespace {

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont CaptionFont(quindle::form::Font style) {
  QFont font(Text(quindle::form::kFace));
  font.setPointSizeF(style.points);
  font.setWeight(style.bold ? QFont::Bold : QFont::Normal);
  if (!QFontDatabase::hasFamily(font.family())) {
    font.setStretch(quindle::form::kSubstituteStretch);
  }
  return font;
}

void Show(QLineEdit* field, const quindle::FigureText& figure) {
  if (figure.change == quindle::FigureText::Change::kKeep) return;
  const QString text = QString::fromStdString(figure.text);
  field->setText(text);
  // A long value shows its sign and leading digits, and every digit when the
  // pointer rests on the field.
  field->setCursorPosition(0);
  field->setToolTip(text);
}

bool IsFigureField(const quindle::form::Control& c) {
  for (int f = 0; f < quindle::kFigureCount; ++f) {
    if (&c == &quindle::form::FigureField(static_cast<quindle::Figure>(f))) {
      return true;
    }
  }
  return false;
}

// Keyboard users press the focused button with Enter, as with Space, as on
// every desktop. Neither button is the window's default, so Enter in a text
// field still does nothing.
class PushButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool enter =
        event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !event->isAutoRepeat() &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      click();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  namespace form = quindle::form;
  QFont::insertSubstitution(Text(form::kFace), Text(form::kSubstituteFace));
  setObjectName(Text(form::kWindow.name));
  setFont(CaptionFont(form::kWindow.font));
  setWindowTitle(Text(form::kWindow.caption));
  setWindowIcon(QIcon(QStringLiteral(":/images/quindle.ico")));
  // The controls have fixed places, so the window offers no maximize.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(pixels(form::kWindow.clientWidth),
               pixels(form::kWindow.clientHeight));
  // A Wayland compositor may still put the window in a maximized or
  // full-screen state, and then requires the window to take the size it
  // gives: a window held to its one size breaks the protocol, and the
  // program ends with the connection. There the window may take that size
  // for a moment, until changeEvent below has returned it to its own.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    winId();  // the platform window, whose limits are set here
    windowHandle()->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  }

  std::map<const form::Control*, QWidget*> made;
  for (const form::Control& c : form::Controls()) {
    QWidget* control = nullptr;
    switch (c.kind) {
      case form::Kind::kTextBox: {
        auto* field = IsFigureField(c)
                          ? new ResultField(Text(c.initialText), this)
                          : new QLineEdit(Text(c.initialText), this);
        field->setAlignment(Qt::AlignCenter);
        control = field;
        break;
      }
      case form::Kind::kLabel: {
        auto* label = new QLabel(Text(form::Caption(c)), this);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        control = label;
        break;
      }
      case form::Kind::kButton: {
        auto* button = new PushButton(Text(c.caption), this);
        button->setAutoDefault(false);
        control = button;
        break;
      }
      case form::Kind::kPicture: {
        auto* picture = new QLabel(this);
        // One bitmap pixel to one device pixel, whatever the scale factor.
        QPixmap bitmap(QStringLiteral(":/images/picture.bmp"));
        bitmap.setDevicePixelRatio(devicePixelRatioF());
        picture->setPixmap(bitmap);
        control = picture;
        break;
      }
    }
    // Controls that share a name are told apart by their index, kept as a
    // property so that tests and tools can address any control.
    control->setObjectName(Text(c.name));
    if (c.index != form::kNoIndex) control->setProperty("index", c.index);
    if (c.kind == form::Kind::kPicture) {
      control->setGeometry(QRect(QPoint(pixels(c.left), pixels(c.top)),
                                 static_cast<QLabel*>(control)
                                     ->pixmap()
                                     .deviceIndependentSize()
                                     .toSize()));
    } else {
      control->setGeometry(pixels(c.left), pixels(c.top), pixels(c.width),
                           pixels(c.height));
    }
    if (c.font != form::Style::kWindowDefault) {
      control->setFont(CaptionFont(form::FontOf(c.font)));
    }
    // A screen reader announces each field by the caption beside it.
    if (c.kind == form::Kind::kTextBox || c.kind == form::Kind::kPicture) {
      control->setAccessibleName(Text(form::AccessibleName(c)));
      control->setAccessibleDescription(Text(form::AccessibleDescription(c)));
    }
    made[&c] = control;
  }
  for (int k = 0; k < quindle::kCellCount; ++k) {
    countFields_[k] = static_cast<QLineEdit*>(
        made.at(&form::CountField(static_cast<quindle::Cell>(k))));
  }
  for (int f = 0; f < quindle::kFigureCount; ++f) {
    figureFields_[f] = static_cast<QLineEdit*>(
        made.at(&form::FigureField(static_cast<quindle::Figure>(f))));
  }
  // Each caption labels its field, so assistive technology ties the two
  // together instead of reading the caption as text of its own.
  for (const form::Control& c : form::Controls()) {
    if (c.kind == form::Kind::kTextBox) {
      static_cast<QLabel*>(made.at(&form::Find(c.label)))
          ->setBuddy(made.at(&c));
    }
  }

  connect(static_cast<QPushButton*>(made.at(&form::Find({"Command1"}))),
          &QPushButton::clicked, this, &MainWindow::onRunClicked);
  connect(static_cast<QPushButton*>(made.at(&form::Find({"Command2"}))),
          &QPushButton::clicked, this, &MainWindow::onQuitClicked);

  const std::vector<const form::Control*> order = form::FocusOrder();
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    setTabOrder(made.at(order[i]), made.at(order[i + 1]));
  }
  made.at(order.front())->setFocus();
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The window offers no maximize, but a window manager or compositor may
  // still put it in a maximized or full-screen state: the window returns to
  // its one size, with everything typed still in place.
  static constexpr Qt::WindowStates kLarge =
      Qt::WindowMaximized | Qt::WindowFullScreen;
  if (event->type() == QEvent::WindowStateChange && (windowState() & kLarge)) {
    QTimer::singleShot(0, this,
                       [this] { setWindowState(windowState() & ~kLarge); });
  }
}

int MainWindow::pixels(int twips) const {
  return qRound(twips * logicalDpiX() / 1440.0);
}

void MainWindow::onRunClicked() {
  using namespace quindle;
  CountTexts texts;
  for (int k = 0; k < kCellCount; ++k) {
    const auto cell = static_cast<Cell>(k);
    TextOf(texts, cell) = countFields_[cell]->text().toStdString();
  }
  const RunOutcome outcome = RunTable(texts, form::kCellCaptions);
  for (int f = 0; f < kFigureCount; ++f) {
    Show(figureFields_[f], outcome.figures[f]);
  }
  if (outcome.sentence.empty()) return;

  QMessageBox::warning(this, windowTitle(),
                       QString::fromStdString(outcome.sentence));
  // Straight to the refused text, selected, so the correction can be typed
  // at once. A refusal of the counts together leaves the focus where it was.
  if (outcome.refused) {
    QLineEdit* field = countFields_[*outcome.refused];
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
  }
}

void MainWindow::onQuitClicked() { QApplication::quit(); }
