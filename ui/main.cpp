// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include <QApplication>
#include <QIcon>

#include "ui/main_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/quindle.ico")));
  MainWindow window;
  window.show();
  return QApplication::exec();
}
