// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include <QApplication>
#include <QIcon>

#include "ui/main_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The id of the desktop entry and the AppStream metadata: docks match the
  // window to its launcher and icon by it (Wayland app id, X11 WM_CLASS).
  QGuiApplication::setDesktopFileName(QStringLiteral("org.quindle.Quindle"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/quindle.ico")));
  MainWindow window;
  window.show();
  return QApplication::exec();
}
